// The socket of a connection, within the limit that a host may set for each transport. None of
// these may be called under the table lock.
#pragma once

#include "vtx/address.h"

struct CONNECTION;

// Closes the socket, if there is one, and counts it.
VTX_API void ConnClose(CONNECTION* connection);

// Opens a socket for a new connection whose transport is at its limit, in place of the connection
// that has been idle longest. ERR_INSUFFICIENT_SOCKETS when all are held.
VTX_API int32_t ConnRecycle(CONNECTION* connection);

// Ends some idle connections of a transport that is near its limit.
VTX_API void ConnReduceCache(TransportType type);

namespace vtx {

// Gives a connection that knows its type and server a socket that is ready to send, and the
// settings of its transport.
[[nodiscard]] int32_t openTransport(CONNECTION& connection);

// The socket and the settings alone, whatever the limit.
[[nodiscard]] int32_t openSocket(CONNECTION& connection);

}  // namespace vtx
