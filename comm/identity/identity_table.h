// The identities of the process: the parties for whom connections are authenticated.
//
// A module holds an identity through a handle, and closes each handle that it gets. An identity
// that is not a default ends with its last handle, and so do its connections. A connection names
// its identity by table index, the identity's "reference".
//
// A handle that is not held gives ERR_INVALID_IDENTITY, a null module ERR_INVALID_TASK.
#pragma once

#include "comm/identity/credential.h"
#include "vtx/identity.h"

// Contexts use the first kind. Any number is a kind, but only those below the count have a default.
enum : uint32_t { IDENTITY_KIND_DIRECTORY = 0, IDENTITY_KIND_COUNT = 3 };

// NCRemoveIdentity was called: the identity ends as soon as its remaining holders let go.
#define IDENTITY_REMOVED 0x1u

// The identity takes a reference of its own to the credential, which may be null.
VTX_API int32_t NCAddIdentity(OVP_ModHandle_t* module, uint32_t kind, ICredential* credential,
                              IdentityHandle* handle);
VTX_API int32_t NCUpdateIdentity(IdentityHandle handle, ICredential* credential);

// Without a default, opens the first identity of the kind that is not removed. Both give
// ERR_INVALID_PARAMETER for a kind that cannot have a default.
VTX_API int32_t NCOpenDefaultIdentity(OVP_ModHandle_t* module, uint32_t kind,
                                      IdentityHandle* handle);
VTX_API int32_t NCSetDefaultIdentity(uint32_t kind, IdentityHandle handle);

VTX_API int32_t NCOpenIdentityWithReference(int32_t index, OVP_ModHandle_t* module,
                                            IdentityHandle* handle);
VTX_API int32_t NCGetIdentityReference(IdentityHandle handle, int32_t* index);

// Visit every identity, until ERR_INVALID_IDENTITY. The second always closes the handle it is
// given, and leaves VTX_NO_HANDLE when it fails.
VTX_API int32_t NCOpenFirstIdentity(OVP_ModHandle_t* module, IdentityHandle* handle);
VTX_API int32_t NCOpenNextIdentity(IdentityHandle* handle);

// Each output may be null. The caller calls unuse() on a credential that is not null.
VTX_API int32_t NCGetIdentityInfo(IdentityHandle handle, uint32_t* kind, uint32_t* flags,
                                  ICredential** credential);

// Who holds the identity, and how often. The caller frees both arrays with DMFree.
VTX_API int32_t NCGetIdentityTaskList(IdentityHandle handle, uint32_t* creationTime,
                                      uint32_t* reserved, uint32_t* connectionUses,
                                      uint32_t* moduleCount, OVP_ModHandle_t*** modules,
                                      uint32_t** useCounts);

// An index without an identity is ignored. Not to be called under the connection table's lock.
VTX_API void NCIncIdentityConnUseCount(int32_t index);
VTX_API void NCDecIdentityConnUseCount(int32_t index);

namespace vtx {

// The index of no identity.
constexpr int32_t kNoIdentity = -1;

// Unbinds the identity at an index from its connections. The connection layer sets it at its start,
// before any connection can hold an identity, and leaves it set.
using IdentityEndHook = void (*)(int32_t identity);
void setIdentityEndHook(IdentityEndHook hook);

// Closes the identities that a departing module still holds, and traces how many it left open.
void closeIdentitiesOf(OVP_ModHandle_t* module);

[[nodiscard]] int32_t startIdentityTable();
// Frees the remaining identities, and drops their credentials where those are the library's own.
void stopIdentityTable();

}  // namespace vtx
