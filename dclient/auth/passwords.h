// Setting, changing and checking passwords and keys.
#pragma once

#include "dsutil/memory/buffer.h"
#include "vtx/passwords.h"

VTX_API decltype(DDCGenerateKeyPair) DCGenerateKeyPair;
VTX_API decltype(DDCSetPublicKey) DCSetPublicKey;
VTX_API decltype(DDCChangePassword) DCChangePassword;
VTX_API decltype(DDCVerifyPassword) DCVerifyPassword;

// DCGenerateKeyPair without the password manager.
VTX_API int32_t DCRemoteGenerateKeyPair(ContextHandle context, const char* password);

// Stores a key pair and the password that guards it, or without a private key the public key alone.
VTX_API int32_t JustSetKeys(ContextHandle context, const char* password, const void* privateKey,
                            const void* publicKey);

namespace vtx {

struct NewKeyPair {
  Buffer publicKey;
  Secret privateKey;

  [[nodiscard]] int32_t generate();
};

}  // namespace vtx
