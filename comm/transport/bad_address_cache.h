// Addresses to which a connection failed lately. While the cache is closed it keeps its records,
// but reports no address, takes none and removes none.
#pragma once

#include "vtx/address.h"

// The modes of NCSetDisableBAC.
enum : int32_t {
  BAC_OPEN = 0,
  BAC_CLOSE = 1,
  BAC_FORCE_OPEN = 2,
  BAC_CLOSE_AT_CONSOLE = 3,  // only BAC_FORCE_OPEN lifts this
};

VTX_API void NCSetDisableBAC(int32_t mode);
VTX_API bool NCBadAddressCacheEnabled();

// False for a null address.
VTX_API bool NCAddressIsInBAC(TransportType type, uint32_t length, const void* address);

// Skips an address of the local server, and any when memory has run out. Returns 0.
VTX_API int32_t NCAddAddrToBAC(TransportType type, uint32_t length, const void* address);

// Removes every address of the same host, whatever its port and transport. Returns 0.
VTX_API int32_t NCRemoveAddrFromBAC(TransportType type, uint32_t length, const void* address);

// Keeps a copy of the local server's referral (comm/transport/local_referral.h), and takes its
// hosts out of the cache. Null changes nothing. ERR_INVALID_TRANSPORT when no address is of an
// enabled transport.
VTX_API int32_t NCSetLocalServerReferral(const Referral* referral);

// Empty the cache: at once, or when the last reset is more than half an hour old.
VTX_API void NCResetBAC();
VTX_API void NCResetBACIfNeeded();

using BadAddressCallback = int32_t (*)(uint32_t index, uint32_t resetDeadline, TransportType type,
                                       uint32_t length, const uint8_t* address, void* user);

// Calls back for each record from index `start` (-1 is 0) on, until a result is not 0, and returns
// that result. The callback runs under the cache's lock, which other threads get between batches
// of `batch` records; below 1 the whole walk is one batch.
VTX_API int32_t NCBadAddressCacheToCB(int32_t start, BadAddressCallback callback, void* user,
                                      int32_t batch);

// Traces the state of the cache and its addresses.
VTX_API void NCPrintClientState();

namespace vtx {

// What being in the cache adds to the cost of an address: enough to rank it last.
constexpr uint32_t kBadAddressCost = 5'000'000;

// The cache starts open and empty.
[[nodiscard]] int32_t startBadAddressCache();
void stopBadAddressCache();

}  // namespace vtx
