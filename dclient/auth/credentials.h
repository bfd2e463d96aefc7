// The credentials of the crypto service: signing them, and the names that they stand for.
#pragma once

#include "dsutil/memory/buffer.h"
#include "dsutil/names/name_builder.h"
#include "vtx/types.h"

// Makes a credential for a name in the dot notation without its tree and its leading dot, and with
// a private key its signature. The caller frees both with DMFree; an error leaves both null.
VTX_API int32_t DCSignCredential(uint32_t validFrom, uint32_t validTo, const char16_t* name,
                                 const void* privateKey, void** credential, void** signature);

// The full DN that a credential names in a tree, or for a null credential that of the tree. The
// first gives it in the context's form, or for VTX_NO_HANDLE in the dot notation.
// ERR_ILLEGAL_DS_NAME when it is longer than a DN can be.
VTX_API int32_t CredToDN(ContextHandle context, const void* credential, const char16_t* treeName,
                         void* dn);
VTX_API int32_t CredToFullDN(const char16_t* delimiters, const void* credential,
                             const char16_t* treeName, char16_t* dn);

namespace vtx {

struct SignedCredential {
  Secret credential;
  // Empty when there was no private key.
  Secret signature;

  [[nodiscard]] int32_t make(uint32_t validFrom, uint32_t validTo, const char16_t* name,
                             const void* privateKey);
};

// In the dot notation.
[[nodiscard]] int32_t credentialDN(const void* credential, const char16_t* treeName, DNBuffer& dn);

}  // namespace vtx
