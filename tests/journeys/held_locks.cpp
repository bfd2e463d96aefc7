/*
 * Keeps a balance of successful locks and unlocks for each thread by standing in for the pthread
 * mutex calls, and tallies the threads that end with a balance other than zero.
 */
#include "tests/journeys/held_locks.h"

#include <pthread.h>

#include <atomic>

namespace {

std::atomic<size_t> endedHolding;

struct Holds {
  Holds() = default;
  Holds(const Holds&) = delete;
  Holds& operator=(const Holds&) = delete;
  ~Holds() {
    if (count != 0) ++endedHolding;
  }

  // A condition wait gives up and retakes its mutex within the C library, so the balance is the
  // same after it.
  ptrdiff_t count = 0;
};

thread_local Holds holds;

}  // namespace

extern "C" {

// The linker's --wrap option binds these names to the real functions and sends ordinary calls to
// the __wrap_ ones.
int __real_pthread_mutex_lock(pthread_mutex_t* mutex);
int __real_pthread_mutex_trylock(pthread_mutex_t* mutex);
int __real_pthread_mutex_timedlock(pthread_mutex_t* mutex, const timespec* deadline);
int __real_pthread_mutex_unlock(pthread_mutex_t* mutex);

int __wrap_pthread_mutex_lock(pthread_mutex_t* mutex) {
  const int error = __real_pthread_mutex_lock(mutex);
  holds.count += error == 0;
  return error;
}

int __wrap_pthread_mutex_trylock(pthread_mutex_t* mutex) {
  const int error = __real_pthread_mutex_trylock(mutex);
  // A busy mutex gives EBUSY, which adds 0.
  holds.count += error == 0;
  return error;
}

int __wrap_pthread_mutex_timedlock(pthread_mutex_t* mutex, const timespec* deadline) {
  const int error = __real_pthread_mutex_timedlock(mutex, deadline);
  holds.count += error == 0;
  return error;
}

int __wrap_pthread_mutex_unlock(pthread_mutex_t* mutex) {
  const int error = __real_pthread_mutex_unlock(mutex);
  holds.count -= error == 0;
  return error;
}

}  // extern "C"

namespace vtx::test {

ptrdiff_t heldLocks() { return holds.count; }

size_t threadsEndedHoldingLocks() { return endedHolding; }

}  // namespace vtx::test
