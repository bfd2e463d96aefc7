// Locks, and taking them by scope, on top of the Mutex of dsutil/mutex.h.
#pragma once

#include <utility>

#include "dsutil/mutex.h"
#include "dsutil/time/deadline.h"
#include "platform/ovp/threads.h"

namespace vtx {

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
