// The client of the password-manager module.
#pragma once

#include "vtx/password_modules.h"

// Loads the module: a client's, or for a null `module` a server's. Does nothing when it is loaded
// already or useKIRULogin says no. Errors are the system layer's or the module's.
VTX_API int32_t KTVInit(OVP_ModHandle_t* module);
// Waits for the calls in progress.
VTX_API void KTVExit();

// 0 when VTXD_TRY_KIRULOGIN_FIRST is "false" in any case, else 1.
VTX_API int32_t useKIRULogin();

// Each sets `*fallback` to 1 when it has failed and the directory's own verbs may be tried. Without
// a module that is ERR_INVALID_REQUEST, or ERR_OPERATION_FAILED if the context forbids it.
VTX_API int32_t KTVSetPassword(ContextHandle context, const char* password, uint32_t* fallback);
VTX_API int32_t KTVChangePassword(ContextHandle context, const char* oldPassword,
                                  const char* newPassword, uint32_t* fallback);
VTX_API int32_t KTVLogin(ContextHandle context, uint32_t addressCount,
                         const DDCNETADDRESS* addresses, const char* password, uint32_t* fallback);
VTX_API int32_t KTVVerifyPassword(ContextHandle context, const char* password, uint32_t* fallback);

// What the context's security flags mean to the module. ERR_INVALID_PARAMETER for both levels.
VTX_API int32_t MapSecFlags(ContextHandle context, uint32_t* level, uint32_t* flags);
VTX_API bool DontFallback(ContextHandle context);

// The directory error for a failure of the module's.
VTX_API int32_t MapKTVToDSErr(int32_t code);
