// Counting the library's allocations and making one fail. The test programs are linked so that
// every call into the system layer's heap comes through here.
#pragma once

#include <cstddef>
#include <string_view>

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

// Within its scope, each block that the library allocates and then frees or moves is searched for
// `text` as it goes, to show what is left behind in freed memory.
class FreedBlockSearch {
 public:
  explicit FreedBlockSearch(std::string_view text);
  FreedBlockSearch(const FreedBlockSearch&) = delete;
  FreedBlockSearch& operator=(const FreedBlockSearch&) = delete;
  ~FreedBlockSearch();

  // How many of those blocks held the text.
  size_t found() const;
};

}  // namespace vtx::test
