#pragma once

#include "vtx/api.h"

// Lengthens or shortens a heap array of `*count` items, which may be null while empty. New items
// are zeroed. Returns 0, or ENOMEM with nothing changed, also for a size that cannot be.
VTX_API int32_t resize(void** array, uint32_t* count, uint32_t itemSize, int32_t added);
