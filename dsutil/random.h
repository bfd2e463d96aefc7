// Marsaglia's multiply-with-carry generator. It is predictable: never use it for keys or nonces.
#pragma once

#include "vtx/api.h"

// All threads share one sequence, and calls at the same moment may get the same number.
VTX_API uint32_t ds_rand();

// A word of 0 leaves that half of the state as it is.
VTX_API void ds_rand_seed(uint32_t z, uint32_t w);
