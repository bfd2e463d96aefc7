#pragma once

#include "vtx/api.h"

// Counted start and stop of the crypto layer: the session with the crypto service and the registry
// of pending logins. A start that fails leaves nothing behind.
VTX_API int32_t ATInit();
VTX_API void ATExit();
