/* Identities: the parties for whom connections are authenticated. Logging in (vtx/login.h) makes
 * one; these calls are for a program that has the keys already, or shares an identity among its
 * contexts.
 *
 * An identity lasts while a handle or a context holds it, and its connections end with it. A handle
 * that is not held is ERR_INVALID_IDENTITY. Keys, credentials and signatures are the blobs of
 * vtx/crypto.h; the library keeps copies of what it needs. */
#pragma once

#include "vtx/module.h"
#include "vtx/types.h"

#ifdef __cplusplus
namespace oxk {
class IOxkCred;
}
typedef oxk::IOxkCred OXKCredential;
#else
typedef struct OXKCredential OXKCredential;
#endif

/* Makes an identity for a full UTF-16 DN in the dot or slash notation, or for ".[Public].". Its
 * credential is claimed for the given time, in seconds since 1970, and signed with `privateKey`,
 * which is not kept. Either key may be NULL, but only an identity with both can authenticate. Close
 * the handle with NCCloseIdentity. ERR_ILLEGAL_DS_NAME for a name without a tree. */
VTX_API int32_t DDCAddIdentity(OVP_ModHandle_t* module, const char16_t* dn, uint32_t validFrom,
                               uint32_t validTo, const void* publicKey, const void* privateKey,
                               IdentityHandle* identity);

/* The copy has the same value, and is closed in its own right. */
VTX_API int32_t NCDuplicateIdentityHandle(IdentityHandle handle, IdentityHandle* copy);

/* Ignores a handle that is not held. */
VTX_API void NCCloseIdentity(IdentityHandle handle);

/* Closes the handle and, unless the identity is a default, keeps new contexts from getting it. */
VTX_API int32_t NCRemoveIdentity(IdentityHandle handle);

/* Gives a context an identity made of a signed credential and the signer's public key. `dn`, in the
 * context's form, supplies the tree. Nothing is sent until DDCAuthenticateConnection. */
VTX_API int32_t DDCLoginWithStuff(ContextHandle context, const void* dn, const void* credential,
                                  const void* signature, const void* publicKey);

/* Adds a credential of the RCT modules (vtx/rct_module.h) to the context's identity, which takes a
 * reference of its own and from then on tries that protocol first. */
VTX_API int32_t DDCLoginWithOXK(ContextHandle context, OXKCredential* credential);

/* The DN of the context's identity in the context's form, in VTX_DN_SIZE bytes of UTF-16 or
 * VTX_LOCAL_DN_SIZE of 8-bit text. */
VTX_API int32_t DDCGetContextIdentityName(ContextHandle context, void* name);
