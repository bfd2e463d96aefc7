// What advertising takes from a server's referral.
#pragma once

#include "comm/discovery/slp/registration.h"

// A copy with only the IPX, UDP and TCP addresses, which the caller frees with DMFree. Null for
// null, and when memory has run out.
VTX_API Referral* SAPFilterReferral(const Referral* referral);

// What follows "ldap://" in the first such URL, and a dot, in kMaxUrlAddressUnits units. `name` may
// be null. ERR_INVALID_TRANSPORT when there is no such URL.
VTX_API int32_t GetLDAPHostName(const Referral* referral, char16_t* name);

// Copies the first address of a type into `*length` bytes and sets its length. Fails with
// ERR_NO_SUCH_ENTRY or ERR_INSUFFICIENT_BUFFER.
VTX_API int32_t AddressFromReferral(const Referral* referral, TransportType type, uint32_t* length,
                                    void* address);

// AdvertiseThruSLP for a referral's addresses. Without a name or an address it does nothing.
VTX_API int32_t RNRAdvertiseThruSLP(ServiceKind kind, bool registering, const Referral* referral,
                                    const char16_t* name);

namespace vtx {

// The longest URL address that is read, with its terminator.
constexpr size_t kMaxUrlAddressUnits = 266;

// SAPFilterReferral with its error.
[[nodiscard]] int32_t filterReferral(const Referral* referral, Owned<Referral>& filtered);

}  // namespace vtx
