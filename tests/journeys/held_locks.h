// How many mutexes the calling thread holds. The test programs that include this are linked so
// that every mutex of the library, and of the code compiled into them, is taken through here.
#pragma once

#include <cstddef>

namespace vtx::test {

// Counts each hold of a recursive mutex.
ptrdiff_t heldLocks();

// How many threads have ended while they held a mutex.
size_t threadsEndedHoldingLocks();

}  // namespace vtx::test
