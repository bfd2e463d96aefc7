/*
 * Exports the client calls for integration drivers; except for DCMigrateApplication, `decltype`
 * takes each signature from its DDC counterpart, so that a definition with other parameters cannot
 * pass for the declared function.
 */
#pragma once

#include "vtx/drivers.h"

VTX_API decltype(DDCSetIntegrationDriverSet) DCSetIntegrationDriverSet;
VTX_API decltype(DDCGetIntegrationDriverSet) DCGetIntegrationDriverSet;
VTX_API decltype(DDCSetIntegrationDriverState) DCSetIntegrationDriverState;
VTX_API decltype(DDCGetIntegrationDriverState) DCGetIntegrationDriverState;
VTX_API decltype(DDCReSyncDriver) DCReSyncDriver;
VTX_API decltype(DDCUpdateDriverTimestamp) DCUpdateDriverTimestamp;

// `version` is 0, and the server gives the data its meaning.
VTX_API int32_t DCMigrateApplication(ContextHandle context, uint32_t version, const void* dn,
                                     uint32_t length, const void* data);
