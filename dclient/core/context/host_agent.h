// What a directory server that hosts the library tells it about its own agent. A client process
// sets none of this. The library's start forgets it.
#pragma once

#include "vtx/types.h"

// The agent's own identity; VTX_NO_HANDLE until it is set. The handle stays the host's.
VTX_API int32_t DCSetAgentIDHandle(IdentityHandle identity);
VTX_API int32_t DCGetAgentIDHandle(IdentityHandle* identity);

// Whether the host's RCT modules are loaded. The third waits until the host has said so either
// way, and gives ERR_FATAL if they are not.
VTX_API void DCSetOxkLoaded();
VTX_API void DCSetOxkUnloaded();
VTX_API int32_t DCEnsureOXKLoaded();

// Authenticates a context to the agent; ERR_REQUEST_NOT_SUPPORTED without an authenticator.
using LocalAuthenticator = int32_t (*)(ContextHandle handle);
VTX_API void DCSetLocalAuthenticator(LocalAuthenticator authenticator);
VTX_API int32_t DCLocalAuthenticate(ContextHandle handle);

namespace vtx {

void resetHostAgent();

}  // namespace vtx
