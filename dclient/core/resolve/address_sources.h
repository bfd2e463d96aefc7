// Where a walk finds servers when no referral leads on.
#pragma once

#include "vtx/address.h"

struct WALKPACK;

// Fills `buffer` with NCADDRESS records from the front and their bytes from the back.
using GetLastReferralAddrsHook = int32_t (*)(uint32_t bufferSize, uint32_t* count, void* buffer);

// Installs the hook that asks the host's own server, or for null removes it. Returns 0.
VTX_API int32_t DCSetGetLastReferralAddrs(GetLastReferralAddrsHook hook);

// What service discovery knows of the pack's name, with costs, laid out as by the hook.
VTX_API int32_t DCGetStartingAddresses(WALKPACK* pack, uint32_t bufferSize, uint32_t* count,
                                       void* buffer);

namespace vtx {

// The other two sources, in the same form. The first lists the servers of all open connections, and
// the second asks the hook, if there is one.
[[nodiscard]] int32_t getOpenAddresses(WALKPACK* pack, uint32_t bufferSize, uint32_t* count,
                                       void* buffer);
[[nodiscard]] int32_t getLastReferralAddresses(WALKPACK* pack, uint32_t bufferSize, uint32_t* count,
                                               void* buffer);

}  // namespace vtx
