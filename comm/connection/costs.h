// What it costs to reach an address, given the connections that are open. Lower is better.
#pragma once

#include "vtx/address.h"
#include "vtx/types.h"

struct ResolveTimes;

// `*cost` is -1 when the transport is switched off. A length that does not suit the type is
// ERR_INVALID_PARAMETER.
VTX_API int32_t NCGetTransportCost(TransportType type, uint32_t length, const void* address,
                                   int32_t* cost);

// Packs the address of every usable connection into `buffer`, with its cost as the tag. `*needed`
// is the size that would hold them all.
VTX_API int32_t NCGetConnectedAddresses(uint32_t size, uint32_t* needed, uint32_t* count,
                                        NCADDRESS* buffer);

// The resolve-time record of the connection's server, made on first use. Null for a stale handle,
// and for a connection that has none yet and is busy.
VTX_API ResolveTimes* NCGetResolveTimer(ConnHandle handle);

// Starts to time a request on a connection, and adds RESOLVE_SERVER_INFO to its flags when that is
// due. Null when nothing is timed; otherwise the record and `*slot` go to NCTimerEnd.
VTX_API ResolveTimes* NCTimerStart(ConnHandle connection, uint32_t* slot, uint32_t* requestFlags);
