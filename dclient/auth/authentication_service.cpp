/*
 * Binds the entry points of the authentication service's module into one table and lets callers
 * use it through a gate. start loads the modules, resolves the table, starts the password manager
 * and opens the gate last, so a caller that is let in finds every entry filled. UnInitKIRU closes
 * the gate and waits for the callers inside before it clears the table. A KIRUClientStart that
 * gave 0 therefore needs its KIRUClientEnd, or that wait does not end.
 */
#include "dclient/auth/authentication_service.h"

#include "dclient/auth/password_manager.h"
#include "dclient/auth/service_module.h"
#include "dsutil/sync/lock.h"

namespace vtx {
namespace {

// Serialises start and stop, which change the rest only while the gate is closed and empty. The
// password manager's start lock is taken under it.
constinit Mutex startLock;
constinit CallGate gate;
constinit ResolvedSymbols symbols;
constinit AuthenticationService service{};

// Only the module's presence matters; its handle is not kept.
int32_t loadPrerequisite() {
  constexpr char kName[] = "tovk";
  OVP_ModHandle_t* module = nullptr;
  if (OVP_ModGetHandle(kName, &module) == 0) return 0;
  const int32_t error = OVP_ModLoad(kName, &module);
  // Another thread may have had more luck.
  return error == 0 || OVP_ModGetHandle(kName, &module) == 0 ? 0 : error;
}

// A module that is found already loaded counts as initialised, so DHModuleInit is called only
// after a load made here.
int32_t loadService(OVP_ModHandle_t*& module) {
  constexpr char kName[] = "kiru";
  if (OVP_ModGetHandle(kName, &module) == 0) return 0;
  VTX_TRY(OVP_ModLoad(kName, &module));
  const int32_t error = callIfExported<decltype(DHModuleInit)>(module, "DHModuleInit", module, 0U);
  // Or the next start would find the module, and take it for initialised.
  if (error != 0) OVP_ModUnload(module);
  return error;
}

int32_t start() {
  VTX_TRY(loadPrerequisite());
  OVP_ModHandle_t* module = nullptr;
  VTX_TRY(loadService(module));

  symbols.reset(module);
  // Failures are not examined one by one. symbols.error() reports them after the chain, and a
  // missing entry point ends the start before the gate opens.
  symbols.resolve("KIRU_GetLoginConfig", service.getLoginConfig)
      .resolve("KIRU_DeleteLoginConfig", service.deleteLoginConfig)
      .resolve("KIRU_PutLoginConfig", service.putLoginConfig)
      .resolve("KIRU_Logout", service.logout)
      .resolve("KIRU_CreateContext", service.createContext)
      .resolve("KIRU_PutAttribute", service.putAttribute)
      .resolve("KIRU_FindLoginSequences", service.findLoginSequences)
      .resolve("KIRU_CanDo", service.canDo)
      .resolve("KIRU_InvokeMethod", service.invokeMethod)
      .resolve("KIRU_WhatNext", service.whatNext)
      .resolve("KIRU_LocalAuthenticate", service.localAuthenticate)
      .resolve("KIRU_Authenticate", service.authenticate)
      .resolve("KIRU_DestroyContext", service.destroyContext);
  VTX_TRY(symbols.error());

  VTX_TRY(KTVInit(nullptr));
  gate.open();
  return 0;
}

}  // namespace

const AuthenticationService& authenticationService() { return service; }

}  // namespace vtx

using namespace vtx;

int32_t InitKIRU() {
  const Lock lock{startLock};
  // Ends an earlier start first, so that the table is not refilled while callers use it.
  UnInitKIRU();
  const int32_t error = start();
  // start undoes nothing itself when it fails halfway, so this covers each of its error returns.
  if (error != 0) UnInitKIRU();
  return error;
}

void UnInitKIRU() {
  const Lock lock{startLock};
  KTVExit();
  gate.closeAndDrain();
  symbols.reset();
  service = {};
}

// Only a call that gave 0 has entered the gate and owes a KIRUClientEnd.
int32_t KIRUClientStart() { return gate.enter() ? 0 : DSMakeError(ERR_SYSTEM_FAILURE); }

void KIRUClientEnd() { gate.leave(); }
