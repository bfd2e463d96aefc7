// Mutexes, condition variables and atomics.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

// A recursive mutex. It is ready as soon as it is constructed and holds no resource.
struct OVP_LMutex_t {
  pthread_mutex_t native = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
};

inline void OVP_LMutexAcquire(OVP_LMutex_t* mutex) { pthread_mutex_lock(&mutex->native); }
inline void OVP_LMutexRelease(OVP_LMutex_t* mutex) { pthread_mutex_unlock(&mutex->native); }
inline bool OVP_LMutexTryAcquire(OVP_LMutex_t* mutex) {
  return pthread_mutex_trylock(&mutex->native) == 0;
}

// For memory that serves as one mutex after another.
void OVP_LMutexCreate(OVP_LMutex_t* mutex);
void OVP_LMutexDestroy(OVP_LMutex_t* mutex);

struct OVP_Cond_t {
  pthread_cond_t native = PTHREAD_COND_INITIALIZER;
};

void OVP_CondWait(OVP_Cond_t* condition, OVP_LMutex_t* mutex);
// False when the time ran out.
bool OVP_CondTimedWait(OVP_Cond_t* condition, OVP_LMutex_t* mutex, uint32_t milliseconds);
void OVP_CondBroadcast(OVP_Cond_t* condition);

// The exchanges return the old value, the other two the new one.
inline int32_t OVP_AtomicExchange(int32_t* word, int32_t value) {
  return std::atomic_ref{*word}.exchange(value);
}
inline int32_t OVP_AtomicExchangeAdd(int32_t* word, int32_t amount) {
  return std::atomic_ref{*word}.fetch_add(amount);
}
inline int32_t OVP_AtomicIncrement(int32_t* word) { return ++std::atomic_ref{*word}; }
inline int32_t OVP_AtomicDecrement(int32_t* word) { return --std::atomic_ref{*word}; }
