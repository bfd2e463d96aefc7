// What kind of process and host the library runs in, which decides whether it may use TLS.
#pragma once

#include "vtx/api.h"

// Looks at the name of the executable: the server daemon's begins with "vtxd", a node runtime's
// with "node". Until then, and when the name cannot be read, the process is neither.
VTX_API void DclientDecideIfProcessIsVtxd();
VTX_API bool WeAreInsideVtxd();
VTX_API bool WeAreInsideNode();

// Looks whether the first line of the host's release file turns the library's TLS off.
VTX_API void DclientDecideIfThisIsRKTServer();
VTX_API bool DclientWeAreOnAnRKTServer();

namespace vtx {

// The daemon has TLS whatever the release file says.
inline bool tlsAvailable() { return WeAreInsideVtxd() || !DclientWeAreOnAnRKTServer(); }

}  // namespace vtx
