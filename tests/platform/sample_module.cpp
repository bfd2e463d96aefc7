/*
 * A module with a single symbol, for the module tests to resolve and call.
 */
#include "vtx/api.h"

VTX_API int32_t sampleAnswer() { return 42; }
