#include "tests/journeys/held_locks.h"

#include <pthread.h>

namespace {

thread_local ptrdiff_t held = 0;

}  // namespace

extern "C" {

int __real_pthread_mutex_lock(pthread_mutex_t* mutex);
int __real_pthread_mutex_trylock(pthread_mutex_t* mutex);
int __real_pthread_mutex_timedlock(pthread_mutex_t* mutex, const timespec* deadline);
int __real_pthread_mutex_unlock(pthread_mutex_t* mutex);

int __wrap_pthread_mutex_lock(pthread_mutex_t* mutex) {
  const int error = __real_pthread_mutex_lock(mutex);
  held += error == 0;
  return error;
}

int __wrap_pthread_mutex_trylock(pthread_mutex_t* mutex) {
  const int error = __real_pthread_mutex_trylock(mutex);
  held += error == 0;
  return error;
}

int __wrap_pthread_mutex_timedlock(pthread_mutex_t* mutex, const timespec* deadline) {
  const int error = __real_pthread_mutex_timedlock(mutex, deadline);
  held += error == 0;
  return error;
}

int __wrap_pthread_mutex_unlock(pthread_mutex_t* mutex) {
  const int error = __real_pthread_mutex_unlock(mutex);
  held -= error == 0;
  return error;
}

}  // extern "C"

namespace vtx::test {

ptrdiff_t heldLocks() { return held; }

}  // namespace vtx::test
