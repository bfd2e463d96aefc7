// Making directory identities, and reading and changing what they hold. An identity whose
// credential is no BACredential is ERR_INVALID_IDENTITY to all of these.
#pragma once

#include "dclient/auth/ba_credential.h"
#include "dclient/auth/identity_blob.h"
#include "vtx/identity.h"

VTX_API decltype(DDCAddIdentity) DCAddIdentity;
VTX_API decltype(DDCLoginWithStuff) DCLoginWithStuff;
VTX_API decltype(DDCLoginWithStuff) DCAddContextIdentity;
VTX_API decltype(DDCLoginWithOXK) DCLoginWithOXK;
VTX_API decltype(DDCGetContextIdentityName) DCGetContextIdentityName;

// Make an identity from the sections of an identity blob, and from a whole one.
VTX_API int32_t SaveIdentity(OVP_ModHandle_t* module, const char16_t* treeName,
                             const void* credential, const void* signature, const void* publicKey,
                             IdentityHandle* identity);
VTX_API int32_t AddIdentity(OVP_ModHandle_t* module, uint32_t kind, uint32_t size, const void* blob,
                            IdentityHandle* identity);

// Each replaces one half of the identity's credential and keeps the other.
VTX_API int32_t UpdateIdentity(IdentityHandle identity, uint32_t size, const void* blob);
VTX_API int32_t DCSetOXKCredential(IdentityHandle identity, oxk::IOxkCred* credential);

// Null when there is none; otherwise the caller releases it.
VTX_API int32_t DCGetOXKCredential(IdentityHandle identity, oxk::IOxkCred** credential);

// Gives a copy of the identity blob, which holds a secret and is freed with DMFree, and pointers to
// its sections. `flags` is IDENTITY_REMOVED or 0. Each output but `blob` may be null.
// ERR_INVALID_NAME_SERVICE for an identity of another kind.
VTX_API int32_t GetDSIdentityInfo(IdentityHandle identity, char16_t* treeName, uint32_t* flags,
                                  void** blob, const void** credential, const void** signature,
                                  const void** publicKey);

namespace vtx {

// As the end of the time for which a credential is claimed.
constexpr uint32_t kValidForEver = UINT32_MAX;

// What an identity held at one moment. The parts last as long as this does, whatever other threads
// do to the identity.
struct IdentitySnapshot {
  BACredentialReference holder;
  IdentityParts parts;
  uint32_t flags = 0;

  [[nodiscard]] int32_t take(IdentityHandle identity);
};

// Gives the context a new identity and lets go of the handle. An identity that the context does not
// take is removed.
[[nodiscard]] int32_t handToContext(ContextHandle context, IdentityHandle identity);

}  // namespace vtx
