#include "dsutil/error.h"

int32_t DSMakeError(int32_t code) { return code; }
