#include "dsutil/wire/byte_order.h"

#include "dsutil/bytes.h"

using namespace vtx;

uint16_t Get16(const void* source) { return load<uint16_t>(source); }
uint32_t Get32(const void* source) { return load<uint32_t>(source); }
uint32_t Get64(const void* source) { return load<uint32_t>(source); }
uint16_t GetLoHi16(const void* source) { return load<uint16_t>(source); }
uint32_t GetLoHi32(const void* source) { return load<uint32_t>(source); }
uint32_t GetLoHi64(const void* source) { return load<uint32_t>(source); }
uint16_t GetHiLo16(const void* source) { return loadBE16(source); }
uint32_t GetHiLo32(const void* source) { return loadBE32(source); }
uint16_t OVP_GetHiLo16(const void* source) { return loadBE16(source); }
void* GetPtr(const void* source) { return load<void*>(source); }

void Put16(uint16_t value, void* target) { store(target, value); }
void Put32(uint32_t value, void* target) { store(target, value); }
void Put64(uint32_t value, void* target) { store(target, value); }
void PutLoHi16(uint16_t value, void* target) { store(target, value); }
void PutLoHi32(uint32_t value, void* target) { store(target, value); }
void PutLoHi64(uint32_t value, void* target) { store(target, value); }
void PutHiLo16(uint16_t value, void* target) { storeBE16(target, value); }
void PutHiLo32(uint32_t value, void* target) { storeBE32(target, value); }
void PutPtr(void* value, void* target) { store(target, value); }

uint32_t GetHiLo64(const void* source) {
  return loadBE32(source) | loadBE32(static_cast<const uint8_t*>(source) + sizeof(uint32_t));
}

void PutHiLo64(uint32_t value, void* target) {
  storeBE32(target, value);
  storeBE32(static_cast<uint8_t*>(target) + sizeof(uint32_t), value);
}

uint32_t ValueToHiLo32(uint32_t value) { return __builtin_bswap32(value); }

void Align16() {}
void Align32() {}
void Align64() {}
void AlignPtr() {}
