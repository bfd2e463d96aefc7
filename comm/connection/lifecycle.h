// The beginning and the end of a connection. Neither may be called under the table lock.
#pragma once

#include "vtx/address.h"

struct CONNECTION;

// Opens a connection over UDP, TCP or TCP6, has the server create it, and negotiates. It is not in
// the table yet. Of the flags only CONN_LOCAL counts.
VTX_API int32_t ConnStart(uint32_t flags, TransportType type, uint32_t length, const void* address,
                          CONNECTION** connection);

// Ends a connection that is not in the table, telling the server unless it is broken. If another
// thread is still at work on it, the end comes when that is done. A `recipient`, which may be null,
// takes its place within the transport's limit, with a socket of its own.
VTX_API void ConnEnd(CONNECTION* connection, CONNECTION* recipient);
