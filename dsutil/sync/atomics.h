// Atomic operations on a plain word, for the counters that a host can see.
#pragma once

#include "vtx/api.h"

// These return the value before the change.
VTX_API int32_t SYAtomicAdd(int32_t* word, int32_t amount);
VTX_API int32_t SYAtomicSub(int32_t* word, int32_t amount);
VTX_API int32_t SYAtomicXchg(int32_t* word, int32_t value);

// These return the value after the change.
VTX_API int32_t SYAtomicInc(int32_t* word);
VTX_API int32_t SYAtomicDec(int32_t* word);

VTX_API int32_t SYAtomicGet(int32_t* word);
