// Scatter/gather sending and receiving for callers in C, as in comm/ncbsock/socket_io.h, through
// the TLS session on the socket of a connection, whose lock the caller holds. ENOTCONN when it has
// no session.
#pragma once

#include <sys/uio.h>

#include "vtx/api.h"

struct CONNECTION;

VTX_API int32_t ConnSecureRecv(int socket, const iovec* pieces, uint32_t count, uint32_t* received,
                               uint32_t timeoutMs, CONNECTION* connection, int32_t limit);
VTX_API int32_t ConnSecureSend(int socket, const iovec* pieces, uint32_t count, uint32_t* sent,
                               CONNECTION* connection);
