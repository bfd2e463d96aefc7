#include "dsutil/random.h"

#include <atomic>

namespace {

std::atomic<uint32_t> high{521288629};
std::atomic<uint32_t> low{362436069};

uint32_t step(std::atomic<uint32_t>& word, uint32_t multiplier) {
  const uint32_t old = word;
  return word = multiplier * (old & 0xFFFF) + (old >> 16);
}

}  // namespace

uint32_t ds_rand() { return (step(high, 18000) << 16) + (step(low, 30903) & 0xFFFF); }

void ds_rand_seed(uint32_t z, uint32_t w) {
  if (z != 0) high = z;
  if (w != 0) low = w;
}
