#include "dclient/ops/control/bad_addresses.h"

#include "comm/connection/clearing.h"
#include "comm/transport/bad_address_cache.h"
#include "dsutil/wire/referral.h"

using namespace vtx;

namespace {

int32_t forEachAddress(const Referral* referral, decltype(DCAddAddressToBAC) action) {
  for (const AddressView& address : ReferralAddresses{referral}) {
    action(address.type, size32(address.bytes), address.bytes.data());
  }
  return 0;
}

}  // namespace

int32_t DCAddAddressToBAC(TransportType type, uint32_t length, const void* address) {
  return NCAddAddrToBAC(type, length, address);
}

int32_t DCRemoveAddressFromBAC(TransportType type, uint32_t length, const void* address) {
  return NCRemoveAddrFromBAC(type, length, address);
}

int32_t DCClearAddressConns(TransportType type, uint32_t length, const void* address) {
  return NCClearAddressConns(type, length, address);
}

int32_t DCAddReferralToBAC(const Referral* referral) {
  return forEachAddress(referral, DCAddAddressToBAC);
}

int32_t DCRemoveReferralFromBAC(const Referral* referral) {
  return forEachAddress(referral, DCRemoveAddressFromBAC);
}

int32_t DCClearReferralConns(const Referral* referral) {
  return forEachAddress(referral, DCClearAddressConns);
}
