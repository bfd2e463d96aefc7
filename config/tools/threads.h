// Short forms of POSIX thread calls. A wait returns what pthread_cond_wait or
// pthread_cond_timedwait does; the others return 0.
#pragma once

#include <pthread.h>

#include "vtx/api.h"

VTX_API int32_t pthread_lock_and_increment_np(uint32_t* counter, pthread_mutex_t* mutex);
VTX_API int32_t pthread_lock_and_decrement_np(uint32_t* counter, pthread_mutex_t* mutex);

// The caller holds the mutex. `until` counts seconds since 1970.
VTX_API int32_t pthread_cond_timedwait_np(pthread_cond_t* condition, pthread_mutex_t* mutex,
                                          int32_t until);
VTX_API int32_t pthread_cond_timedwait_rel_np(pthread_cond_t* condition, pthread_mutex_t* mutex,
                                              uint32_t seconds);

struct MutexCondPair {
  pthread_mutex_t mutex;
  pthread_cond_t condition;
};

// These take the mutex themselves. A signal that finds nobody waiting is lost.
VTX_API int32_t pthread_mutexcond_init_np(MutexCondPair* pair);
VTX_API int32_t pthread_mutexcond_wait_np(MutexCondPair* pair);
VTX_API int32_t pthread_mutexcond_timedwait_np(MutexCondPair* pair, int32_t until);
VTX_API int32_t pthread_mutexcond_signal_np(MutexCondPair* pair);
VTX_API int32_t pthread_mutexcond_broadcast_np(MutexCondPair* pair);
