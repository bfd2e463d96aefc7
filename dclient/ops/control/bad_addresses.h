#pragma once

#include "vtx/bad_addresses.h"

VTX_API decltype(DDCAddAddressToBAC) DCAddAddressToBAC;
VTX_API decltype(DDCRemoveAddressFromBAC) DCRemoveAddressFromBAC;
VTX_API decltype(DDCClearAddressConns) DCClearAddressConns;
VTX_API decltype(DDCAddReferralToBAC) DCAddReferralToBAC;
VTX_API decltype(DDCRemoveReferralFromBAC) DCRemoveReferralFromBAC;
VTX_API decltype(DDCClearReferralConns) DCClearReferralConns;
