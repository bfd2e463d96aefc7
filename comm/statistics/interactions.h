// How the dealings with each server address went: one entry per address that the library has tried
// to connect to. The table's lock may be taken under any other.
#pragma once

#include "vtx/address.h"
#include "vtx/socket_address.h"

struct INTERACTION_T;

VTX_API int32_t InteractionInit();
// Harmless without a start.
VTX_API void InteractionExit();

// The entry of an address, with one more user. Null when none can be had; the two calls below
// accept that, so a connection simply goes on without statistics.
VTX_API INTERACTION_T* NewServerInteraction(const OVP_AddrBuf_t* address, TransportType type);

enum : int32_t { INTERACTION_CONNECTED = 0, INTERACTION_ANSWERED = 1, INTERACTION_FAILED = 2 };

VTX_API void UpdateTimeStat(INTERACTION_T* entry, int32_t event);

// One user fewer.
VTX_API void UpdateInActiveIntr(INTERACTION_T* entry);

// Drops the entries without users that were last tried `age` seconds ago or earlier; none for an
// age of 0. Returns 0.
VTX_API int32_t NCClearOldInteractions(uint32_t age);
