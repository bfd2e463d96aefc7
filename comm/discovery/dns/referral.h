// Between referrals and DNS, through the default name server. Each call sets its result to null or
// to a referral that the caller frees with DMFree; it is null after an error.
#pragma once

#include "vtx/address.h"

// The addresses of "[service[.protocol]://]host[:port]": those of the service, else those of the
// host. ERR_ILLEGAL_DS_NAME when a part is too long. Without a name server there are none.
VTX_API int32_t DNSRefToVTXReferral(const char* url, Referral** referral);

// The same for the `length` bytes of terminated UTF-16 text in an address from the wire.
VTX_API int32_t DNSNetRefToVTXReferral(uint32_t length, const void* address, Referral** referral);

// The names of the hosts in a referral, as terminated TRANSPORT_NAME addresses.
// ERR_ALL_REFERRALS_FAILED for a null referral.
VTX_API int32_t VTXReferralToDNSHostNames(const Referral* referral, Referral** names);
