// Getting, sharing and giving back connections. A connection stays open after its last holder has
// let go, for the next caller that wants the same server and identity.
//
// An `identity` here is an index of the identity table (NCGetIdentityReference), or -1 for none.
#pragma once

#include "comm/connection/flags.h"
#include "vtx/address.h"
#include "vtx/module.h"
#include "vtx/types.h"

// Gives `module` a handle on a connection to the address, or for a null address to the host's own
// server; opens one unless the pool has one that suits. `flags` may hold CONN_PRIVATE,
// CONN_HOST_MARKER, CONN_HOST_TCB, the GSS level that is wanted and the CONNECT_ flags.
//
// ERR_TRANSPORT_FAILURE also stands for an address in the bad address cache. A socket error that
// has no directory code comes back as a positive errno value.
VTX_API int32_t NCConnect(OVP_ModHandle_t* module, uint32_t flags, int32_t identity,
                          TransportType type, uint32_t length, const void* address,
                          ConnHandle* handle);

// Gives a handle on a connection without a socket, which stands for the connection that the host's
// own server knows by `serverNumber`. `flags` must hold CONN_LOCAL.
VTX_API int32_t NCAllocLocalOnlyConn(int32_t serverNumber, OVP_ModHandle_t* module, uint32_t flags,
                                     int32_t identity, ConnHandle* handle);

// Gives `module` a handle of its own on the connection of `handle`, unless that is private.
VTX_API int32_t NCShareConnection(OVP_ModHandle_t* module, ConnHandle handle, ConnHandle* shared);

// Gives back one use of the handle, and one connection use of the identity. With `endNow` the
// connection is not kept in the pool if that was its last use.
VTX_API void NCDisconnect(ConnHandle handle, int32_t identity, bool endNow);

// Makes a connection private, if it has no identity and `handle` is the only use of it.
VTX_API int32_t NCSetConnectionForLogin(OVP_ModHandle_t* module, ConnHandle handle);
