// Bit n of a map is bit n % 8 of byte n / 8, least significant first.
#pragma once

#include "vtx/api.h"

VTX_API int32_t DSBitTest(const uint8_t* map, uint32_t bit);
VTX_API void DSBitSet(uint8_t* map, uint32_t bit);
VTX_API void DSBitClear(uint8_t* map, uint32_t bit);

// The first cleared bit from `first` up to but excluding `end`, or -1.
VTX_API int32_t DSScanClearedBits(const uint8_t* map, uint32_t first, uint32_t end);
