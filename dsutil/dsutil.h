#pragma once

#include "vtx/module.h"

// Starts debugging, memory, code pages, time and critical sections. After an error none of them is
// left started.
VTX_API int32_t DSUtilInit(OVP_ModHandle_t* module);
VTX_API void DSUtilExit();
