// The client of the authentication service, which only a server starts.
#pragma once

#include "vtx/password_modules.h"

// Loads the service, and the server's password manager in place of the client's. Errors are the
// system layer's or a module's, and leave neither in use.
VTX_API int32_t InitKIRU();
// Waits for the calls in progress. The service's modules stay loaded.
VTX_API void UnInitKIRU();

// Bracket every use of the entry points. ERR_SYSTEM_FAILURE while the client is not started.
VTX_API int32_t KIRUClientStart();
VTX_API void KIRUClientEnd();

namespace vtx {

struct AuthenticationService {
  void* getLoginConfig;
  void* deleteLoginConfig;
  decltype(KIRU_PutLoginConfig)* putLoginConfig;
  void* logout;
  decltype(KIRU_CreateContext)* createContext;
  decltype(KIRU_PutAttribute)* putAttribute;
  decltype(KIRU_FindLoginSequences)* findLoginSequences;
  decltype(KIRU_CanDo)* canDo;
  decltype(KIRU_InvokeMethod)* invokeMethod;
  decltype(KIRU_WhatNext)* whatNext;
  decltype(KIRU_DestroyContext)* destroyContext;
  decltype(KIRU_LocalAuthenticate)* localAuthenticate;
  decltype(KIRU_Authenticate)* authenticate;
};

// Between KIRUClientStart and KIRUClientEnd.
const AuthenticationService& authenticationService();

}  // namespace vtx
