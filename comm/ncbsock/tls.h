// The start and stop of the TLS client, and its sessions for callers in C. Connections use
// TlsSession.
#pragma once

#include <sys/socket.h>

#include <openssl/types.h>

#include "vtx/api.h"

// 0 or -1. No session may outlive the stop.
VTX_API int32_t CTLSInitialize();
VTX_API void CTLSFinalize();

// Chooses what the calling thread's next DoCTLSConnect verifies its peer against. `kindBits` is a
// SECURITY_INFO_ kind; any value that has the bit of SECURITY_INFO_CA_FILE is that kind.
// ERR_TLS_FAILURE when there is nothing to trust in the data, ERR_INVALID_REQUEST for another kind.
VTX_API int32_t CTLSReconfig(uint32_t kindBits, const void* data);

// Runs the handshake on a connected socket. 0, or -1 with errno, which is ENOBUFS when no session
// could be set up.
VTX_API int32_t DoCTLSConnect(int socket, SSL** session);

// 0 or -1; the session is freed in either case and its socket stays open.
VTX_API int32_t CTLSShutdown(SSL* session);

// What the result of an OpenSSL call on the session means: 0, EAGAIN or ECONNABORTED.
VTX_API int32_t HandleSSLStatus(SSL* session, int result);

// These move the pieces of a message through a session, and return 0, or -1 with errno. Writing
// sends everything. Reading takes at most `limit` bytes (-1: no limit), stops at the first piece
// that it cannot fill at one go, and fails at the end of the session.
VTX_API int32_t SocketWriteMessage(SSL* session, const msghdr* message, uint32_t* sent);
VTX_API int32_t SocketReadMessage(SSL* session, const msghdr* message, uint32_t* received,
                                  int32_t limit);

namespace vtx {
inline constexpr size_t kTlsErrorTextSize = 1024;
}

// Takes the calling thread's pending OpenSSL errors and describes as many as fit into `text`, which
// has kTlsErrorTextSize bytes. Returns `text`.
VTX_API char* BuildTLSErrorStack(char* text);
