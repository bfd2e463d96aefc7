#pragma once

#include "vtx/api.h"

// The directory error for a system-layer code. Any other code is traced and returned as it is.
VTX_API int32_t OVPToDSError(int32_t code);
