// The library's clocks, which a host may replace.
#pragma once

#include <ctime>

#include "vtx/module.h"

// The sources of TMTime (called with null) and TMSecondsUp. They start as the system's clocks.
VTX_API time_t (*vhub_time_func)(time_t* unused);
VTX_API uint32_t (*vhub_secondsup_func)();

// Binds the sources to the process's get_vhub_time and vhub_SecondsUp, or else to the system's.
VTX_API int32_t TMInit(OVP_ModHandle_t* module);
VTX_API void TMExit();

// A client needs no time service: these give 0 and 1.
VTX_API int32_t TMAttach();
VTX_API int32_t TMIsTimeInSync();

// Seconds since 1970, UTC.
VTX_API uint32_t TMTime();

// Seconds since some fixed point, for measuring intervals.
VTX_API uint32_t TMSecondsUp();

// The system's time since 1970; the last reading when the clock cannot be read.
VTX_API void TMHiResTime(uint32_t* seconds, uint32_t* milliseconds);
