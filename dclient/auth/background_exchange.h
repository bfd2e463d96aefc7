// The directory's own way to authenticate a connection, which needs no password. The server shows
// that it has its private key, the client that it has the signature of a credential, and the two
// agree on a key for signing packets.
#pragma once

#include "dclient/core/context/context.h"

// Does nothing on a connection that is authenticated. Without a credential the tree name must be
// "[Public]". Without a server key the server proves nothing, and the session key is all zeros.
VTX_API int32_t DCAuthenticateConnectionWithStuff(ContextHandle context, const char16_t* treeName,
                                                  const void* credential, const void* signature,
                                                  const void* publicKey, const void* serverKey);

namespace vtx {

// Whether the context's server has asked for signed packets.
bool signs(const DContext& context);

// Where it has not, [Public] needs no exchange.
[[nodiscard]] int32_t admitPublic(ContextHandle handle, const DContext& context);

}  // namespace vtx
