#pragma once

#include "vtx/context.h"
#include "vtx/ping.h"

VTX_API decltype(DDCPing) DCPing;
VTX_API decltype(DDCPingEx) DCPingEx;
VTX_API decltype(DDCGetContextCompatInfo) DCGetContextCompatInfo;

namespace vtx {

// The context's own copy of its server's tree name, good until it moves to another server. The
// first call for a server pings it.
[[nodiscard]] int32_t serverTreeName(ContextHandle handle, const char16_t*& name);

}  // namespace vtx
