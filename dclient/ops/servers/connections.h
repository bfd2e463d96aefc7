// Between connections and the entries that stand for their two ends.
#pragma once

#include "vtx/connect.h"
#include "vtx/server_info.h"

VTX_API decltype(DDCConnectToServerByName) DCConnectToServerByName;
VTX_API decltype(DDCGetConnectionDN) DCGetConnectionDN;
