#pragma once

#include "dsutil/wire/referral.h"
#include "vtx/connect.h"

VTX_API decltype(DDCConnectToAddress) DCConnectToAddress;
VTX_API decltype(DDCConnectToReferral) DCConnectToReferral;
VTX_API decltype(DDCTransportTypes) DCTransportTypes;

namespace vtx {

inline int32_t connectTo(ContextHandle handle, uint32_t flags, const AddressView& address) {
  return DCConnectToAddress(handle, flags, address.type, size32(address.bytes),
                            address.bytes.data());
}

}  // namespace vtx
