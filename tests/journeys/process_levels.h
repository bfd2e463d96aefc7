// What the process holds, to compare before and after the library's work.
#pragma once

#include <malloc.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>

#include "tests/support/allocations.h"

namespace vtx::test {

inline size_t entriesOf(const char* folder) {
  const auto entries = std::filesystem::directory_iterator{folder};
  return static_cast<size_t>(std::distance(begin(entries), end(entries)));
}

// Reading the folder takes a descriptor of its own, which is counted too, so the result is one too
// high each time and only the difference between two counts is exact.
inline size_t openDescriptors() { return entriesOf("/proc/self/fd"); }
inline size_t runningThreads() { return entriesOf("/proc/self/task"); }

// Constructing one without arguments takes the reading, member by member in the order declared; a
// copy keeps the old numbers.
struct Levels {
  size_t descriptors = openDescriptors();
  size_t threads = runningThreads();
  ptrdiff_t blocks = liveBlocks();
  size_t heapBytes = mallinfo2().uordblks;
  // The second field of statm is in pages: 1000 resident pages of 4096 bytes give 4096000. If the
  // file can't be read, the result is 0.
  size_t residentBytes = [] {
    size_t pages = 0;
    size_t resident = 0;
    std::ifstream{"/proc/self/statm"} >> pages >> resident;
    return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
  }();
};

inline std::ostream& operator<<(std::ostream& out, const Levels& levels) {
  return out << levels.descriptors << " descriptors, " << levels.threads << " threads, "
             << levels.blocks << " blocks, " << levels.heapBytes << " heap bytes, "
             << levels.residentBytes << " resident bytes";
}

}  // namespace vtx::test
