// Start and stop of the communication layer. No other thread may be in it meanwhile.
#pragma once

#include "vtx/module.h"

VTX_API int32_t NCInit(OVP_ModHandle_t* module);
VTX_API void NCExit();
