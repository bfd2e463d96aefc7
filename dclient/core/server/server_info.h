#pragma once

#include "vtx/server_info.h"

VTX_API decltype(DDCGetServerName) DCGetServerName;
VTX_API decltype(DDCGetConnectedAddress) DCGetConnectedAddress;
VTX_API decltype(DDCSetDefaultAddress) DCSetDefaultAddress;
VTX_API decltype(DDCGetDefaultAddress) DCGetDefaultAddress;
VTX_API decltype(DDCGetConnTblAddresses) DCGetConnTblAddresses;
