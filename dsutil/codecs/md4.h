// MD4 (RFC 1320). It is broken as a hash; it is here because packet signing is defined by it.
#pragma once

#include "vtx/api.h"

enum : uint32_t { MD4_BLOCK_SIZE = 64, MD4_DIGEST_SIZE = 16 };

struct MD4Ctx {
  uint32_t state[4];
  uint32_t bitCount[2];  // low word first
  uint8_t buffer[MD4_BLOCK_SIZE];
};
VTX_PIN_SIZE(MD4Ctx, 88);

// Sets a 16-byte state to MD4's initial value.
VTX_API void ATMD4Init64(void* state);

// One compression of a 64-byte block, from one 16-byte state into another, with neither padding nor
// length.
VTX_API void ATMD4Digest64(const void* block, const void* stateIn, void* stateOut);

// The ordinary digest.
VTX_API void ATMD4DigestBuffer(const void* data, uint32_t length, uint8_t* digest);

// Pads what the context has been fed and writes its digest.
VTX_API void MD4Final(uint8_t* digest, MD4Ctx* context);
