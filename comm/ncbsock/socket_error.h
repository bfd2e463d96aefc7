#pragma once

#include "vtx/api.h"

// ECONNRESET is ERR_REMOTE_FAILURE and ETIMEDOUT is ERR_CONNECTION_TIMED_OUT. Any other errno value
// comes back as it is, and so is positive.
VTX_API int32_t SocketToDSError(int error);
