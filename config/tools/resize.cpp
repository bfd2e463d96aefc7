#include "config/tools/resize.h"

#include <cerrno>
#include <cstring>

#include "vtx/memory.h"

int32_t resize(void** array, uint32_t* count, uint32_t itemSize, int32_t added) {
  uint32_t newCount = 0;
  uint32_t newSize = 0;
  if (__builtin_add_overflow(*count, added, &newCount) ||
      __builtin_mul_overflow(newCount, itemSize, &newSize))
    return ENOMEM;

  auto* items = static_cast<uint8_t*>(DMRealloc(*array, newSize));
  if (items == nullptr) return ENOMEM;
  if (added > 0) std::memset(items + *count * itemSize, 0, added * itemSize);
  *array = items;
  *count = newCount;
  return 0;
}
