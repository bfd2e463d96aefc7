/* The library's heap. */
#pragma once

#include "vtx/api.h"

/* A block of `size` bytes, or NULL when memory has run out. Use it for what the library is to own
 * and free. */
VTX_API void* DMAlloc(uint32_t size);

/* Resizes a block, which may move. On NULL the old block is still the caller's. */
VTX_API void* DMRealloc(void* block, uint32_t size);

/* Frees a block, such as a result that the library allocated for the caller. NULL is ignored. */
VTX_API void DMFree(void* block);
