// Counts the heap blocks that one thread takes, whoever calls malloc on it: the library, the C
// library or the program. The program's own malloc stands in for the C library's, so this works
// without the library's help.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vtx::bench {

struct HeapCount {
  uint64_t allocations = 0;
  int64_t liveBytes = 0;  // taken and not given back, as the blocks' usable sizes count
  int64_t peakBytes = 0;  // the most that liveBytes reached
};

// Meters the calling thread while it lives. Not nested.
class HeapMeter {
 public:
  HeapMeter();
  ~HeapMeter();
  HeapMeter(const HeapMeter&) = delete;
  HeapMeter& operator=(const HeapMeter&) = delete;

  const HeapCount& count() const;
};

}  // namespace vtx::bench
