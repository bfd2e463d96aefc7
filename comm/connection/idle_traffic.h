// What a server sends between requests. The caller holds the connection's lock; nothing here waits
// for the server to send.
#pragma once

#include "vtx/api.h"

struct CONNECTION;

// Answers the watchdogs and notes the broadcast notices that have come, up to the first packet of
// another kind. ERR_REMOTE_FAILURE when the server has gone.
VTX_API int32_t CheckDataSocket(CONNECTION* connection);

namespace vtx {

// False when the server has gone. It reads nothing.
bool isSocketUsable(const CONNECTION& connection);

}  // namespace vtx
