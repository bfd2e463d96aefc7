// A mutex that needs nothing but the platform, and holding it by scope: the lowest parts of the
// library lock with these, and sync/lock.h builds the rest on them.
#pragma once

#include "platform/ovp/threads.h"

namespace vtx {

// A recursive mutex that needs neither start nor stop, so it can be a constinit global or a member
// of a record.
class Mutex {
 public:
  constexpr Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() { OVP_LMutexAcquire(&mutex_); }
  void unlock() { OVP_LMutexRelease(&mutex_); }
  [[nodiscard]] bool tryLock() { return OVP_LMutexTryAcquire(&mutex_); }

 private:
  friend class Condition;
  OVP_LMutex_t mutex_;
};

// Holds a Mutex or CriticalSection for a scope.
template <class Lockable>
class [[nodiscard]] Lock {
 public:
  explicit Lock(Lockable& lockable) : lockable_(lockable) { lockable_.lock(); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  ~Lock() { lockable_.unlock(); }

 private:
  Lockable& lockable_;
};

}  // namespace vtx
