// Start and stop of the connections and all that they rest on, within NCInit and NCExit.
#pragma once

#include "vtx/module.h"

// A failure leaves nothing started.
VTX_API int32_t _NCInit(OVP_ModHandle_t* module);
// Ends every connection, without a word to servers on other hosts. Harmless without a start.
VTX_API void _NCExit();
