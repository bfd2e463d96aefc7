// Scatter/gather sending and receiving for callers in C. The library itself uses Channel.
//
// Each returns 0, or -1 with errno. A receive takes one datagram or some bytes of a stream, at most
// `limit` of them (-1: no limit). It gives ETIMEDOUT when nothing has come within the time-out, for
// which 0 means not to wait at all. A send sends everything.
#pragma once

#include <sys/socket.h>
#include <sys/uio.h>

#include "vtx/api.h"

// One recvmsg, which waits only if the socket blocks.
VTX_API int32_t SocketRecvMessage(int socket, msghdr* message, uint32_t flags, uint32_t* received,
                                  int32_t limit);

// `flags` points to flags of recvmsg, or is null for none.
VTX_API int32_t ConnRecvFrom(int socket, const iovec* pieces, uint32_t count, uint32_t* received,
                             const uint32_t* flags, sockaddr* sender, socklen_t* senderLength,
                             uint32_t timeoutMs, int32_t limit);
VTX_API int32_t ConnRecv(int socket, const iovec* pieces, uint32_t count, uint32_t* received,
                         const uint32_t* flags, uint32_t timeoutMs, int32_t limit);

VTX_API int32_t ConnSendTo(int socket, const iovec* pieces, uint32_t count, uint32_t* sent,
                           uint32_t flags, const sockaddr* address, socklen_t addressLength);
