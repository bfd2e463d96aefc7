// What ends or breaks many connections at once. None of these may be called under the table lock.
#pragma once

#include "vtx/address.h"
#include "vtx/module.h"

struct CONNECTION;

// Closes the identities and then the connections that a departing module still holds. Returns 0.
VTX_API int32_t NCEndOfModuleNotification(OVP_ModHandle_t* module);

// Gives back every connection handle that the module still holds.
VTX_API int32_t _NCEndofModuleNotification(OVP_ModHandle_t* module);

// Unbinds the identity at this index of the identity table from its connections, which become
// unusable, and ends those that nobody holds.
VTX_API void NCClearConnectionsOfIdentity(int32_t identity);

// Breaks the connections to an address, and ends those that were idle and unusable already. Does
// nothing for the host's own server, for a known bad address, or while the bad address cache is
// closed.
VTX_API int32_t NCClearAddressConns(TransportType type, uint32_t length, const void* address);

// The same for the other connections to the address of one that failed; then caches it as bad.
VTX_API int32_t NCAddConnAddressToBAC(CONNECTION* connection);

// For a host: makes every connection unusable, or with `keepLocal` all but the local ones.
VTX_API void NCClearOutgoingConnections(bool keepLocal);

// For a host: breaks the local connections that its server knows by this number.
VTX_API void CheckForLocalShortCut(int32_t serverNumber);

// For a process that may have forked. When the process ID is not that of the previous call, breaks
// every connection and returns 1; otherwise 0.
VTX_API int32_t NCCheckFork();
