#pragma once

#include "vtx/console.h"

VTX_API decltype(DDCExplicitReload) DCExplicitReload;
VTX_API decltype(DDCScheduleProcess) DCScheduleProcess;
VTX_API decltype(DDCSkulkControl) DCSkulkControl;
VTX_API decltype(DDCServerStateControl) DCServerStateControl;
VTX_API decltype(DDCVersionControl) DCVersionControl;
VTX_API decltype(DDCSchemaSyncControl) DCSchemaSyncControl;
VTX_API decltype(DDCTransportControl) DCTransportControl;
VTX_API decltype(DDCProcessControl) DCProcessControl;
VTX_API decltype(DDCChangeCacheControl) DCChangeCacheControl;
VTX_API decltype(DDCWriteParmControl) DCWriteParmControl;
