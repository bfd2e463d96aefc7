// The case of text in the process's locale.
#pragma once

#include "vtx/api.h"

// Each converts the first 256 characters and writes as many as fit in `capacity` bytes with a
// terminator. `out` may be `in`. They return 0, or -1 for text that the locale cannot express.
VTX_API int32_t strtoupper(char* out, uint32_t capacity, const char* in);
VTX_API int32_t strtolower(char* out, uint32_t capacity, const char* in);
