#include "platform/ovp/threads.h"

#include "platform/ovp/clock.h"

void OVP_LMutexCreate(OVP_LMutex_t* mutex) { *mutex = OVP_LMutex_t{}; }

void OVP_LMutexDestroy(OVP_LMutex_t* mutex) { pthread_mutex_destroy(&mutex->native); }

void OVP_CondWait(OVP_Cond_t* condition, OVP_LMutex_t* mutex) {
  pthread_cond_wait(&condition->native, &mutex->native);
}

bool OVP_CondTimedWait(OVP_Cond_t* condition, OVP_LMutex_t* mutex, uint32_t milliseconds) {
  const timespec end = OVP_MonotonicTimeIn(milliseconds);
  return pthread_cond_clockwait(&condition->native, &mutex->native, CLOCK_MONOTONIC, &end) == 0;
}

void OVP_CondBroadcast(OVP_Cond_t* condition) { pthread_cond_broadcast(&condition->native); }
