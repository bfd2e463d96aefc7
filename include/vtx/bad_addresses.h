/* Marking addresses as bad, so that the library avoids them.
 *
 * These calls work on the bad address cache, which only a hosting server opens. While it is closed
 * they do nothing. All return 0. */
#pragma once

#include "vtx/address.h"

VTX_API int32_t DDCAddAddressToBAC(TransportType type, uint32_t length, const void* address);

/* Unmarks every address of the same host, whatever its port. */
VTX_API int32_t DDCRemoveAddressFromBAC(TransportType type, uint32_t length, const void* address);

/* Breaks the connections to an address. */
VTX_API int32_t DDCClearAddressConns(TransportType type, uint32_t length, const void* address);

/* The same for each address of a referral. */
VTX_API int32_t DDCAddReferralToBAC(const Referral* referral);
VTX_API int32_t DDCRemoveReferralFromBAC(const Referral* referral);
VTX_API int32_t DDCClearReferralConns(const Referral* referral);
