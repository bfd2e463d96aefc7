// Taking a connection into and out of TLS, under its lock. `task` is the slot of the module that
// asks.
#pragma once

#include "comm/connection/request.h"

struct CONNECTION;

namespace vtx {

// Makes the connection agree with CONN_TLS_WANTED, and has the server pass the verification that
// waits for it. A demand sets that flag and adds its own verification. ERR_TLS_FAILURE breaks a
// stream; datagrams cannot have TLS at all.
[[nodiscard]] int32_t alignTls(CONNECTION& connection, uint8_t task, const TlsDemand* demand);

// Leaves TLS if it is active, and forgets any verification that waits.
[[nodiscard]] int32_t leaveTls(CONNECTION& connection, uint8_t task);

}  // namespace vtx
