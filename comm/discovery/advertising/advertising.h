// What a directory server in this process offers, announced through SLP. The announcing itself is
// a background task of the host.
#pragma once

#include "vtx/address.h"
#include "vtx/module.h"

// The stop withdraws all that was offered.
VTX_API int32_t SAInit(OVP_ModHandle_t* module);
VTX_API void SAExit();

// Each replaces one part of the offer, and copies what it is given. After an error the offer is as
// it was; before the start and from the stop on that error is ERR_OS_ERROR.
VTX_API int32_t SAPAdvertiseAddresses(const Referral* referral);
VTX_API int32_t SAPSetBinderyState(int32_t on);
VTX_API int32_t SAPSetServerName(const char16_t* dn);
VTX_API int32_t SAPAdvertiseReplicas(uint32_t count, const char16_t* const* names,
                                     const Referral* const* referrals);

// The task: withdraws what is no longer offered, registers what is, and schedules its next run.
VTX_API void RNRAdvertise(void* unused);

// Asks the host to run the task soon.
VTX_API void RNRReschedule();
