#include "config/tools/threads.h"

#include <algorithm>
#include <ctime>
#include <limits>

#include "dsutil/scope_exit.h"

namespace vtx {
namespace {

auto hold(pthread_mutex_t* mutex) {
  pthread_mutex_lock(mutex);
  return ScopeExit{[mutex] { pthread_mutex_unlock(mutex); }};
}

int32_t waitUntil(pthread_cond_t* condition, pthread_mutex_t* mutex, int64_t second) {
  const timespec end{
      static_cast<time_t>(std::min<int64_t>(second, std::numeric_limits<time_t>::max()))};
  return pthread_cond_timedwait(condition, mutex, &end);
}

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t pthread_lock_and_increment_np(uint32_t* counter, pthread_mutex_t* mutex) {
  const auto held = hold(mutex);
  ++*counter;
  return 0;
}

int32_t pthread_lock_and_decrement_np(uint32_t* counter, pthread_mutex_t* mutex) {
  const auto held = hold(mutex);
  --*counter;
  return 0;
}

int32_t pthread_cond_timedwait_np(pthread_cond_t* condition, pthread_mutex_t* mutex,
                                  int32_t until) {
  return waitUntil(condition, mutex, until);
}

int32_t pthread_cond_timedwait_rel_np(pthread_cond_t* condition, pthread_mutex_t* mutex,
                                      uint32_t seconds) {
  return waitUntil(condition, mutex, int64_t{std::time(nullptr)} + seconds);
}

int32_t pthread_mutexcond_init_np(MutexCondPair* pair) {
  pthread_mutex_init(&pair->mutex, nullptr);
  return pthread_cond_init(&pair->condition, nullptr);
}

int32_t pthread_mutexcond_wait_np(MutexCondPair* pair) {
  const auto held = hold(&pair->mutex);
  return pthread_cond_wait(&pair->condition, &pair->mutex);
}

int32_t pthread_mutexcond_timedwait_np(MutexCondPair* pair, int32_t until) {
  const auto held = hold(&pair->mutex);
  return waitUntil(&pair->condition, &pair->mutex, until);
}

int32_t pthread_mutexcond_signal_np(MutexCondPair* pair) {
  const auto held = hold(&pair->mutex);
  return pthread_cond_signal(&pair->condition);
}

int32_t pthread_mutexcond_broadcast_np(MutexCondPair* pair) {
  const auto held = hold(&pair->mutex);
  return pthread_cond_broadcast(&pair->condition);
}
