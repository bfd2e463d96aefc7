#pragma once

#include "vtx/api.h"

// The GetLastReferralAddrsHook that the library start installs: asks the host's own server, over
// the control channel, for the addresses it knows. Those that do not fit the buffer are left out.
// ERR_NO_REFERRALS when the server has none or the channel fails.
VTX_API int32_t TreeReferralHandler(uint32_t bufferSize, uint32_t* count, void* buffer);
