/* The names and addresses of servers: the connected one, the default one, and all that the process
 * has connections to. */
#pragma once

#include "vtx/address.h"
#include "vtx/types.h"

/* Asks the connected server for its DN and its addresses. `name` has the room of DDCWGetDN. Each
 * output may be NULL. When the referral exceeds `size` bytes the result is ERR_INSUFFICIENT_BUFFER,
 * with `*referralSize` still set. ERR_REMOTE_FAILURE for a malformed reply. */
VTX_API int32_t DDCGetServerName(ContextHandle context, void* name, uint32_t size,
                                 uint32_t* referralSize, Referral* referral);

/* The address that the context is connected to; ERR_INVALID_CONN_HANDLE when there is none. When it
 * exceeds `size` bytes the result is ERR_INSUFFICIENT_BUFFER, with the type and length still set.
 */
VTX_API int32_t DDCGetConnectedAddress(ContextHandle context, TransportType* type, uint32_t size,
                                       uint32_t* length, void* address);

/* The server at which resolving begins when it knows no better one. DDSInit sets it to the host's
 * own. */
VTX_API int32_t DDCSetDefaultAddress(TransportType type, uint32_t length, const void* address);
VTX_API int32_t DDCGetDefaultAddress(TransportType* type, uint32_t size, uint32_t* length,
                                     void* address);

/* Fills `buffer` with `*count` records, one for each server with an open connection, and their
 * bytes. `*bytesNeeded` is the size that would hold them all. */
VTX_API int32_t DDCGetConnTblAddresses(uint32_t size, uint32_t* bytesNeeded, uint32_t* count,
                                       NCADDRESS* buffer);

/* In place of a connection number: the context's own connection. */
enum { VTX_OWN_CONNECTION = -1 };

/* The DN of the entry that is logged in on one of the connected server's connections. `dn` has room
 * for VTX_TUNED_NAME_SIZE bytes. */
VTX_API int32_t DDCGetConnectionDN(ContextHandle context, int32_t connectionNumber, void* dn);
