// The two verbs by which a client that knows an entry's password gets its private key.
#pragma once

#include "dsutil/memory/buffer.h"
#include "vtx/types.h"

// The salt of the current entry's password hash, and the seed of the password verbs that follow.
VTX_API int32_t DCBeginLogin(ContextHandle context, uint32_t* objectID, uint32_t* seed);

// The caller wipes the key and frees it with DMFree. It also comes with ERR_PASSWORD_EXPIRED. The
// two times are those that a credential may claim; a caller that wants neither tells the server
// that it is not logging in.
VTX_API int32_t GetPrivateKey(ContextHandle context, const void* serverKey, uint32_t seed,
                              const uint8_t* hash, uint32_t* validFrom, uint32_t* validTo,
                              void** privateKey);

namespace vtx {

enum class KeyPurpose : uint32_t { Login = 0, Other = 1 };

// What the server gives for the right password.
struct KeyGrant {
  Secret privateKey;
  uint32_t validFrom = 0;
  uint32_t validTo = 0;
  // 0 or ERR_PASSWORD_EXPIRED.
  int32_t warning = 0;
};

[[nodiscard]] int32_t requestPrivateKey(ContextHandle context, const void* serverKey, uint32_t seed,
                                        const uint8_t* hash, KeyPurpose purpose, KeyGrant& grant);

}  // namespace vtx
