// The addresses of the directory server in this process, when it has supplied them with
// NCSetLocalServerReferral (comm/transport/bad_address_cache.h).
#pragma once

#include "vtx/address.h"

// A copy that the caller frees with DMFree; null when none is set.
VTX_API int32_t NCGetLocalServerReferral(Referral** referral);

VTX_API bool NCIsAddrInLocalReferral(TransportType type, uint32_t length, const void* address);
VTX_API bool NCHasReferral();

namespace vtx {

// Keeps a copy of a referral that is not null. ERR_INVALID_TRANSPORT when no address is of an
// enabled transport.
[[nodiscard]] int32_t keepLocalReferral(const Referral* referral);

[[nodiscard]] int32_t startLocalReferral();
void stopLocalReferral();

}  // namespace vtx
