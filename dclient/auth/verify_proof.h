#pragma once

#include "vtx/types.h"

// 0 when `proof` shows that the entry which `credential` names in that tree vouches for the data,
// by the public key that one of its servers has; else ERR_FAILED_AUTHENTICATION, or an error of the
// search for those servers. Both blobs have passed ATValidateData. The context moves to the entry.
VTX_API int32_t DCVerifyProof(ContextHandle context, uint32_t length, const void* data,
                              const void* credential, const char16_t* treeName, const void* proof);
