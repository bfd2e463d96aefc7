// The simple password of a context's current entry, which the authentication service keeps. Each
// call is ERR_SYSTEM_FAILURE without that service.
#pragma once

#include "vtx/types.h"

// Authenticate with KIRU_Authenticate, not KIRU_LocalAuthenticate.
#define SIMPLE_AUTHENTICATE_REMOTELY 0x1u

VTX_API int32_t DCSimplePasswordStore(ContextHandle context, const char* password);

// Check a password and, if `authenticate` is not 0, authenticate the context as the entry.
// `*methodUsed`, which may be null, tells whether any login method ran, whatever came of it.
VTX_API int32_t DCSimplePasswordVerify(ContextHandle context, const char* password,
                                       uint32_t authenticate, uint32_t flags);
VTX_API int32_t DCSimplePasswordVerifyEx(ContextHandle context, const char* password,
                                         uint32_t authenticate, uint32_t flags,
                                         uint8_t* methodUsed);
