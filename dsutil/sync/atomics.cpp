#include "dsutil/sync/atomics.h"

#include "platform/ovp/threads.h"

int32_t SYAtomicAdd(int32_t* word, int32_t amount) { return OVP_AtomicExchangeAdd(word, amount); }

int32_t SYAtomicSub(int32_t* word, int32_t amount) {
  return OVP_AtomicExchangeAdd(word, static_cast<int32_t>(0 - static_cast<uint32_t>(amount)));
}

int32_t SYAtomicXchg(int32_t* word, int32_t value) { return OVP_AtomicExchange(word, value); }
int32_t SYAtomicInc(int32_t* word) { return OVP_AtomicIncrement(word); }
int32_t SYAtomicDec(int32_t* word) { return OVP_AtomicDecrement(word); }
int32_t SYAtomicGet(int32_t* word) { return OVP_AtomicExchangeAdd(word, 0); }
