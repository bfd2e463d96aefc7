// Ending the connections that have been idle too long. Only a host's scheduler does this.
#pragma once

#include <atomic>

#include "vtx/api.h"

// Ends the expired connections that are neither held nor monitored, and sets nextExpiryCheck. Not
// to be called under the table lock.
VTX_API void NCTimeoutConnections();

namespace vtx {

// No connection expires before this second of TMSecondsUp. Changed under the table lock.
extern std::atomic<uint32_t> nextExpiryCheck;

}  // namespace vtx
