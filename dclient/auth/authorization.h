// Acting for one entry while proving to be another. A context that does so has the first as its
// identity, and the second as its credential identity.
#pragma once

#include "vtx/login.h"

VTX_API decltype(DDCSetAuthzDN) DCSetAuthzDN;

// Asks the server of a connection that has just been authenticated to act for the context's
// identity, if that is not the one proved. After an error the connection is logged out.
VTX_API int32_t ImpersonateAuthzIdentity(ContextHandle context);
