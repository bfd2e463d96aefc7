// Moving a resolve's context to another server, and to each at most once.
#pragma once

#include "dclient/core/resolve/walk_pack.h"

// ERR_INVALID_TRANSPORT for an address that costs too much or was tried before. The server that the
// context is on at the first try counts as tried.
VTX_API int32_t TryConnection(WALKPACK* pack, const NCADDRESS* address);

// For a host's resolve cache: moves the context to the cheapest of `addresses` that answers, unless
// it is at one of them already. Sorts them, and returns 0.
VTX_API int32_t PrimeThePump(uint32_t count, NCADDRESS* addresses, WALKPACK* pack);
