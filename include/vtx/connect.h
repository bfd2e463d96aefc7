/* Pointing a context at a server. Resolving a name does this by itself. */
#pragma once

#include "vtx/address.h"
#include "vtx/types.h"

#define CTX_CONNECT_FRESH 0x1u        /* open a new connection even if one exists */
#define CTX_CONNECT_FOR_IDENTITY 0x2u /* take a connection of the context's identity */
#define CTX_CONNECT_EVEN_IF_BAD 0x4u  /* ignore the bad address cache */

/* Connects to an address, or for NULL to the server in this process. Moving to another server
 * forgets the current entry, the open stream and the pending iteration. When no connection can be
 * made the context is left without one: ERR_REMOTE_FAILURE when the server refuses or its host is
 * unreachable. ERR_CANNOT_GO_REMOTE when the context is confined to the server in this process. */
VTX_API int32_t DDCConnectToAddress(ContextHandle context, uint32_t flags, TransportType type,
                                    uint32_t length, const void* address);

/* Connects to the first address that answers, trying TCP first. Of several that all fail the
 * result is ERR_ALL_REFERRALS_FAILED, of none ERR_INVALID_TRANSPORT. */
VTX_API int32_t DDCConnectToReferral(ContextHandle context, uint32_t flags,
                                     const Referral* referral);

/* Lists the transports in use. `room` must exceed their number, else ERR_INSUFFICIENT_BUFFER. */
VTX_API int32_t DDCTransportTypes(uint32_t room, uint32_t* count, TransportType* types);

/* Connects to the server whose entry has this name, at the addresses that the entry holds. If the
 * first replica shows none, the others are asked as the context's identity. Fails as DDCResolveName
 * and DDCConnectToReferral do, or with ERR_NO_SUCH_ATTRIBUTE when no replica has addresses. */
VTX_API int32_t DDCConnectToServerByName(ContextHandle context, const void* serverDN);
