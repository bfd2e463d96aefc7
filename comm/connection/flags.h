// The flag word of a connection, and the flags that NCConnect takes.
#pragma once

#include <cstdint>

enum : uint32_t {
  // No new request, share or reuse; the connection ends once no module holds it.
  CONN_UNUSABLE = 0x1,
  // Only in the result of NCConnectionFlags: some module holds the connection.
  CONN_HELD = 0x2,
  // To the host's own server.
  CONN_LOCAL = 0x4,
  // Reserved for the one module that holds it, as during a login.
  CONN_PRIVATE = 0x8,
  // The transport failed, so the server is not told of the end. Comes with CONN_UNUSABLE.
  CONN_BROKEN = 0x10,
  // The server agreed to signing. Packets are signed once the connection is authenticated too.
  CONN_SIGNING = 0x20,
  // Never expires.
  CONN_MONITORED = 0x100,
  CONN_AUTHENTICATED = 0x200,
  // The UDP negotiation ended without the option of extended datagrams.
  CONN_BASIC_DATAGRAMS = 0x10000,
  // A reply on the stream was not a frame.
  CONN_BAD_FRAME = 0x40000,
  // Kept for the host; it means nothing to the library.
  CONN_HOST_MARKER = 0x100000,
  // The host ends this local-only connection through its disconnect hook.
  CONN_HOST_DISCONNECTS = 0x200000,
  // Comes with CONN_UNUSABLE.
  CONN_IDENTITY_WITHDRAWN = 0x400000,
  // Each request first switches the connection into or out of TLS to agree with this flag.
  CONN_TLS_WANTED = 0x800000,
  // The host's transport control block is attached.
  CONN_HOST_TCB = 0x1000000,
  CONN_GSS_INTEGRITY = 0x2000000,
  CONN_GSS_CONFIDENTIALITY = 0x4000000,

  CONN_GSS_LEVEL = CONN_GSS_INTEGRITY | CONN_GSS_CONFIDENTIALITY,

  // These two only steer NCConnect; no connection carries them.
  CONNECT_NEVER_REUSE = 0x8000,
  CONNECT_DESPITE_BAD_ADDRESS = 0x80000,
};
