// Which transports the library uses, and in which order it prefers them.
#pragma once

#include "vtx/address.h"

// Enables and ranks the transports anew: TCP, UDP, TCP6, UDP6, the datagram ones only when
// v2k.base.dclient.use-udp was set at the start. All others are switched off. Returns 0.
VTX_API int32_t NCRefreshProtocolList();

// Lists the enabled types by increasing code. `room` must exceed their number; otherwise the first
// `room` - 1 are written and the result is ERR_INSUFFICIENT_BUFFER.
VTX_API int32_t NCGetTransportTypes(uint32_t room, uint32_t* count, TransportType* types);

// Whether the type is enabled. `known` may be null.
VTX_API bool ProtocolSupported(TransportType type, bool* known);

// 0 for the preferred transport; kTransportOff for one that is off or unknown.
VTX_API int32_t TransportPriority(TransportType type);

namespace vtx {

// Reads the setting and builds the list, after startTransportParameters. It needs no stop.
void startProtocolList();

}  // namespace vtx
