/*
 * Exports the four filter calls, with signatures taken from their DDC counterparts through
 * `decltype`.
 */
#pragma once

#include "vtx/drivers.h"

VTX_API decltype(DDCSetReplicationFilter) DCSetReplicationFilter;
VTX_API decltype(DDCGetReplicationFilter) DCGetReplicationFilter;
VTX_API decltype(DDCSetIntegrationDriverFilter) DCSetIntegrationDriverFilter;
VTX_API decltype(DDCGetIntegrationDriverFilter) DCGetIntegrationDriverFilter;
