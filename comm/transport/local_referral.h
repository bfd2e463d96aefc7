// The addresses of the directory server in this process, when it has supplied them.
#pragma once

#include "vtx/address.h"

// Keeps a copy and takes its hosts out of the bad address cache. Null changes nothing.
// ERR_INVALID_TRANSPORT when no address is of an enabled transport.
VTX_API int32_t NCSetLocalServerReferral(const Referral* referral);

// A copy that the caller frees with DMFree; null when none is set.
VTX_API int32_t NCGetLocalServerReferral(Referral** referral);

VTX_API bool NCIsAddrInLocalReferral(TransportType type, uint32_t length, const void* address);
VTX_API bool NCHasReferral();

namespace vtx {

[[nodiscard]] int32_t startLocalReferral();
void stopLocalReferral();

}  // namespace vtx
