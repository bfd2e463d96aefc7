// Choosing the server at which resolving begins.
#pragma once

#include "vtx/types.h"

// Makes the first address of `host` ("name", "name:port" and the like) that takes a connection the
// default address. Then, also for a null host, connects the context to the default address. Returns
// 0 even if the context is left without a connection.
VTX_API int32_t ConnectToPreferredServer(ContextHandle context, const char* host);

namespace vtx {

// For the library start: makes the host's own server, or else the preferred server, the default
// address. Finding no address for it is worth only a warning.
[[nodiscard]] int32_t chooseDefaultServer();

}  // namespace vtx
