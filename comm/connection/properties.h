// Reading and changing a connection through its handle. A stale handle is ERR_INVALID_CONN_HANDLE.
// An unusable connection is ERR_TRANSPORT_FAILURE, except to the calls that concern only its flags,
// its packet size, its binding to an identity or its security data.
#pragma once

#include "comm/connection/flags.h"
#include "vtx/address.h"
#include "vtx/security.h"
#include "vtx/types.h"

struct gss_ctx_id_struct;

// The CONN_ flags, also of an unusable connection; 0 for a stale handle.
VTX_API uint32_t NCConnectionFlags(ConnHandle handle);

// Sets CONN_HOST_DISCONNECTS, clears CONN_PRIVATE, and does either to CONN_TLS_WANTED,
// CONN_HOST_TCB and the GSS level; other bits are ignored. Clearing CONN_TLS_WANTED leaves TLS at
// once. A GSS level needs a GSS context and cannot be given up: ERR_INVALID_PARAMETER.
VTX_API int32_t NCSetConnectionFlags(ConnHandle handle, uint32_t set, uint32_t clear);

// Keeps the connection from expiring.
VTX_API int32_t NCMonitorConnection(ConnHandle handle);

// The size with all headers; 0 for a stale handle. Both work on an unusable connection.
VTX_API uint32_t NCConnectionMaxPacketSize(ConnHandle handle);
VTX_API int32_t NCSetConnectionMaxPacketSize(ConnHandle handle, uint32_t size);

// Each output may be null. `usableSize` is the payload that fits one packet.
VTX_API int32_t NCGetConnectionInfo(ConnHandle handle, int32_t* serverNumber, uint32_t* slot,
                                    uint32_t* flags, uint32_t* usableSize);

// The server's address. Unless all of it fits `size` bytes the result is ERR_INSUFFICIENT_BUFFER,
// with the type and the length still set.
VTX_API int32_t NCGetConnectionTransport(ConnHandle handle, TransportType* type, uint32_t size,
                                         uint32_t* length, void* address);

// A number that all handles on one connection have in common; -1 for a stale handle.
VTX_API int32_t NCConnHandleToReference(ConnHandle handle);

// The connection's own copy of a transport parameter.
VTX_API int32_t NCGetConnectionParm(ConnHandle handle, uint32_t index, int32_t* value);
VTX_API int32_t NCSetConnectionParm(ConnHandle handle, uint32_t index, int32_t value);

// The identity table's index of the identity that the connection is bound to, or -1.
VTX_API int32_t NCGetConnectionIdentity(ConnHandle handle, int32_t* identity);

// Binds a connection that has no identity yet.
VTX_API int32_t NCSetConnectionIdentity(ConnHandle handle, IdentityHandle identity);

// Sets CONN_AUTHENTICATED; ERR_INVALID_IDENTITY when no identity is bound.
VTX_API int32_t NCSetConnectionAuthentic(ConnHandle handle);

// A key has kSessionKeySize bytes. Setting one starts the chain of signatures anew.
VTX_API int32_t NCGenerateSessionKey(void* key);
VTX_API int32_t NCSetSessionKey(ConnHandle handle, const void* key);

// Says what the server must prove before the next request travels through TLS; `kind` is a
// SECURITY_INFO_ kind. While data that the calling thread gave earlier still waits for a request, a
// CA file replaces it and names are refused with ERR_INVALID_REQUEST. What other threads have given
// must be proved as well.
VTX_API int32_t NCSetSecurityInfo(ConnHandle handle, uint32_t kind, const void* data);

// The connection owns the context from here on, and deletes the one it had.
VTX_API int32_t NCSetGssCtx(ConnHandle handle, gss_ctx_id_struct* context);
// Null when there is none or the handle is stale.
VTX_API gss_ctx_id_struct* NCGetGssCtx(ConnHandle handle);
