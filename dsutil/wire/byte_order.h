// Values in memory at any alignment, unchecked. LoHi and the forms without an order are
// little-endian, HiLo is big-endian. The 64 forms move 32 bits.
#pragma once

#include "vtx/api.h"

VTX_API uint16_t Get16(const void* source);
VTX_API uint32_t Get32(const void* source);
VTX_API uint32_t Get64(const void* source);
VTX_API uint16_t GetLoHi16(const void* source);
VTX_API uint32_t GetLoHi32(const void* source);
VTX_API uint32_t GetLoHi64(const void* source);
VTX_API uint16_t GetHiLo16(const void* source);
VTX_API uint32_t GetHiLo32(const void* source);
VTX_API uint16_t OVP_GetHiLo16(const void* source);
VTX_API void* GetPtr(const void* source);

VTX_API void Put16(uint16_t value, void* target);
VTX_API void Put32(uint32_t value, void* target);
VTX_API void Put64(uint32_t value, void* target);
VTX_API void PutLoHi16(uint16_t value, void* target);
VTX_API void PutLoHi32(uint32_t value, void* target);
VTX_API void PutLoHi64(uint32_t value, void* target);
VTX_API void PutHiLo16(uint16_t value, void* target);
VTX_API void PutHiLo32(uint32_t value, void* target);
VTX_API void PutPtr(void* value, void* target);

// These two span 8 bytes: reading ORs both big-endian halves, writing stores the value in each.
VTX_API uint32_t GetHiLo64(const void* source);
VTX_API void PutHiLo64(uint32_t value, void* target);

VTX_API uint32_t ValueToHiLo32(uint32_t value);

// No access above needs alignment, so these do nothing.
VTX_API void Align16();
VTX_API void Align32();
VTX_API void Align64();
VTX_API void AlignPtr();
