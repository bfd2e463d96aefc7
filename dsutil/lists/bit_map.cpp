#include "dsutil/lists/bit_map.h"

#include <bit>

namespace {

constexpr uint8_t maskOf(uint32_t bit) { return static_cast<uint8_t>(1U << bit % 8); }

}  // namespace

int32_t DSBitTest(const uint8_t* map, uint32_t bit) { return (map[bit / 8] & maskOf(bit)) != 0; }
void DSBitSet(uint8_t* map, uint32_t bit) { map[bit / 8] |= maskOf(bit); }
void DSBitClear(uint8_t* map, uint32_t bit) { map[bit / 8] &= static_cast<uint8_t>(~maskOf(bit)); }

int32_t DSScanClearedBits(const uint8_t* map, uint32_t first, uint32_t end) {
  for (uint64_t bit = first; bit < end;) {
    const int setBits = std::countr_one(static_cast<uint8_t>(map[bit / 8] >> bit % 8));
    if (setBits == 0) return static_cast<int32_t>(bit);
    bit += setBits;
  }
  return -1;
}
