// Locks, and taking them by scope.
#pragma once

#include <utility>

#include "dsutil/time/deadline.h"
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

// Wakes threads that wait under a Mutex. A waiter holds the mutex exactly once, and tests its
// condition again after every return.
class Condition {
 public:
  constexpr Condition() = default;
  Condition(const Condition&) = delete;
  Condition& operator=(const Condition&) = delete;

  void wait(Mutex& mutex) { OVP_CondWait(&condition_, &mutex.mutex_); }

  // False once the deadline has passed.
  bool wait(Mutex& mutex, const Deadline& deadline) {
    return OVP_CondTimedWait(&condition_, &mutex.mutex_, deadline.remainingMs());
  }

  void notifyAll() { OVP_CondBroadcast(&condition_); }

 private:
  OVP_Cond_t condition_;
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

// Holds a Mutex for a scope if it is free; converts to false if it was busy.
class [[nodiscard]] TryLock {
 public:
  explicit TryLock(Mutex& mutex) : held_(mutex.tryLock() ? &mutex : nullptr) {}
  TryLock(const TryLock&) = delete;
  TryLock& operator=(const TryLock&) = delete;
  ~TryLock() {
    if (held_ != nullptr) held_->unlock();
  }

  explicit operator bool() const { return held_ != nullptr; }

 private:
  Mutex* held_;
};

// Lets go of a held lock for a scope.
template <class Lockable>
class [[nodiscard]] Unlocked {
 public:
  explicit Unlocked(Lockable& lockable) : lockable_(lockable) { lockable_.unlock(); }
  Unlocked(const Unlocked&) = delete;
  Unlocked& operator=(const Unlocked&) = delete;
  ~Unlocked() { lockable_.lock(); }

 private:
  Lockable& lockable_;
};

}  // namespace vtx
