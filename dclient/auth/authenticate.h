// Proving an identity to the server of a context's connection.
#pragma once

#include "vtx/login.h"

VTX_API decltype(DDCConnectForIdentity) DCConnectForIdentity;
VTX_API decltype(DDCAuthenticateConnection) DCAuthenticateConnection;
VTX_API decltype(DDCAuthenticateConnectionWithKey) DCAuthenticateConnectionWithKey;

// The directory's own exchange with the given proof material. Without a credential the tree name
// must be "[Public]". Without a server key the server proves nothing, and the session key is zeros.
VTX_API int32_t DCAuthenticateConnectionWithStuff(ContextHandle context, const char16_t* treeName,
                                                  const void* credential, const void* signature,
                                                  const void* publicKey, const void* serverKey);
