// Counting the library's allocations and making one fail. The test programs are linked so that
// every call into the system layer's heap comes through here.
#pragma once

#include <cstddef>

namespace vtx::test {

// How many allocations were asked for so far, and how many blocks are in use now.
size_t allocationCount();
ptrdiff_t liveBlocks();

// Within its scope, the allocation that comes after `successes` others fails.
class FailingAllocation {
 public:
  explicit FailingAllocation(size_t successes = 0);
  FailingAllocation(const FailingAllocation&) = delete;
  FailingAllocation& operator=(const FailingAllocation&) = delete;
  ~FailingAllocation();

  bool happened() const;

 private:
  size_t victim_;
};

}  // namespace vtx::test
