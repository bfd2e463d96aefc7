// What the connection layer starts first and stops last: the identity table, the local server
// referral and the bad address cache.
#pragma once

#include "vtx/module.h"

// A failure leaves nothing started.
VTX_API int32_t NCCommonInit(OVP_ModHandle_t* module);
// Harmless without a start. The identities that are left end, but a credential that a host or a
// module gave one is not called: its code may be unloaded by then.
VTX_API void NCCommonExit();
