#include "dclient/auth/password_manager.h"

#include <cstdlib>

#include "dclient/auth/service_module.h"
#include "dclient/core/context/properties.h"
#include "dclient/core/context/scoped.h"
#include "dsutil/output.h"
#include "dsutil/scope_exit.h"
#include "dsutil/sync/lock.h"
#include "dsutil/text/narrow_text.h"
#include "dsutil/trace/trace.h"

namespace vtx {
namespace {

// The manager's code for an entry whose password it does not keep.
constexpr int32_t kPasswordNotManaged = -1697;

struct Manager {
  OVP_ModHandle_t* module = nullptr;
  ResolvedSymbols symbols;
  decltype(KTV_DDCSetPasswordEx)* setPassword = nullptr;
  decltype(KTV_DDCChangePasswordEx)* changePassword = nullptr;
  decltype(KTV_DDCGetPasswordStatus)* getStatus = nullptr;
  decltype(KTV_DDCLogin)* login = nullptr;
  decltype(KTV_DDCVerifyPassword)* verifyPassword = nullptr;
};

// Serialises start and stop, which change the manager only while the gate is closed and empty.
constinit Mutex startLock;
constinit CallGate gate;
constinit Manager manager;

void unload() {
  manager.symbols.reset();
  OVP_ModUnload(manager.module);
  manager = {};
}

void stopModule() { callIfExported<decltype(DHModuleExit)>(manager.module, "DHModuleExit"); }

int32_t resolveEntryPoints() {
  manager.symbols.reset(manager.module);
  return manager.symbols.resolve("KTV_DDCSetPasswordEx", manager.setPassword)
      .resolve("KTV_DDCChangePasswordEx", manager.changePassword)
      .resolve("KTV_DDCGetPasswordStatus", manager.getStatus)
      .resolve("KTV_DDCLogin", manager.login)
      .resolve("KTV_DDCVerifyPassword", manager.verifyPassword)
      .error();
}

int32_t start(bool forServer) {
  VTX_TRY(OVP_ModLoad(forServer ? "ktvdclnt" : "ktvclnt", &manager.module));
  ScopeExit undoLoad{unload};
  if (callIfExported<decltype(KTV_Declines)>(manager.module, "KTV_Declines")) return 0;
  if (forServer) {
    VTX_TRY(
        callIfExported<decltype(DHModuleInit)>(manager.module, "DHModuleInit", manager.module, 0U));
  }
  if (const int32_t error = resolveEntryPoints(); error != 0) {
    if (forServer) stopModule();
    return error;
  }
  undoLoad.dismiss();
  gate.open();
  return 0;
}

// A password as the module takes it.
struct Password {
  explicit Password(const char* password)
      : text(textOrEmpty(password).data()), length(size32(textOrEmpty(password)) + 1) {}

  const char* text;
  uint32_t length;
};

// What every entry point is given besides its passwords.
struct Terms {
  uint32_t level = 0;
  uint32_t flags = 0;
  uint32_t retry = KTV_RETRY_IN_DIRECTORY;
};

struct Operation {
  const char* traceFormat;
  // The module sees the context with the root as its base, in the dot notation.
  bool fromRoot = false;
  const char* failureFormat = nullptr;
};

constexpr Operation kSetPassword{
    "KTV Set Password for user %#i returned KIRU error = %d, fallback to VTX = %s"};
constexpr Operation kChangePassword{
    "KTV Change Password for user %#i returned KIRU error = %d, fallback to VTX = %s"};
constexpr Operation kLogin{"KTV Login for user %#i returned KIRU error = %d, fallback to VTX = %s",
                           true, "KTV Login erro = %d, "};
constexpr Operation kVerifyPassword{
    "KTV Verify Password for user %#i returned KIRU error = %d, fallback to VTX = %s", true};

int32_t conclude(ContextHandle context, const Operation& operation, int32_t code,
                 const Terms& terms, uint32_t& fallback) {
  const bool retry = hasAny(terms.retry, KTV_RETRY_IN_DIRECTORY);
  trace(TAG_AUTH, TraceLevel::Detail, operation.traceFormat, DCContextEntryID(context), code,
        retry ? "true" : "false");
  if (code == 0) return 0;

  const int32_t error = MapKTVToDSErr(code);
  if (operation.failureFormat != nullptr) {
    trace(TAG_AUTH, TraceLevel::Detail, operation.failureFormat, error);
  }
  fallback = retry;
  return error;
}

// `call` takes the Terms and gives the module's own result.
template <class Call>
int32_t perform(ContextHandle context, const Operation& operation, uint32_t& fallback, Call call) {
  if (!gate.enter()) {
    fallback = !DontFallback(context);
    return DSMakeError(fallback != 0 ? ERR_INVALID_REQUEST : ERR_OPERATION_FAILED);
  }
  const ScopeExit leave{[] { gate.leave(); }};

  fallback = 1;
  Terms terms;
  VTX_TRY(MapSecFlags(context, &terms.level, &terms.flags));
  // From here on only the module can send the caller round its policy.
  fallback = 0;
  if (!operation.fromRoot) return conclude(context, operation, call(terms), terms, fallback);
  const ScopedBaseDN root{context, nullptr, DotDelims};
  VTX_TRY(root.error());
  return conclude(context, operation, call(terms), terms, fallback);
}

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t useKIRULogin() {
  return !sameIgnoringCase(textOrEmpty(std::getenv("VTXD_TRY_KIRULOGIN_FIRST")), "false");
}

int32_t KTVInit(OVP_ModHandle_t* module) {
  const Lock lock{startLock};
  return gate.isOpen() || useKIRULogin() == 0 ? 0 : start(module == nullptr);
}

void KTVExit() {
  const Lock lock{startLock};
  if (!gate.isOpen()) return;
  gate.closeAndDrain();
  stopModule();
  unload();
}

int32_t MapSecFlags(ContextHandle context, uint32_t* level, uint32_t* flags) {
  const uint32_t security = DCContextFlagSet(context, CTX_SET_SECURITY);
  if (hasAll(security, CTXS_MANAGER_LEVEL_LOW | CTXS_MANAGER_LEVEL_HIGH)) {
    return DSMakeError(ERR_INVALID_PARAMETER);
  }
  setIfWanted(level, hasAny(security, CTXS_MANAGER_LEVEL_HIGH) ? KTV_LEVEL_HIGH : KTV_LEVEL_LOW);
  setIfWanted(flags, security & CTXS_MANAGER_FLAGS);
  return 0;
}

bool DontFallback(ContextHandle context) {
  return hasAny(DCContextFlagSet(context, CTX_SET_SECURITY), CTXS_REQUIRE_MANAGER);
}

int32_t KTVSetPassword(ContextHandle context, const char* password, uint32_t* fallback) {
  const Password next{password};
  return perform(context, kSetPassword, *fallback, [&](Terms& terms) {
    uint32_t status = 0;
    uint32_t unused = 0;
    if (manager.getStatus(context, terms.flags, &status, &unused) != 0 ||
        !hasAny(status, KTV_STATUS_SETTABLE)) {
      return kPasswordNotManaged;
    }
    return manager.setPassword(context, terms.flags, terms.level, next.length, next.text,
                               &terms.retry);
  });
}

int32_t KTVChangePassword(ContextHandle context, const char* oldPassword, const char* newPassword,
                          uint32_t* fallback) {
  const Password old{oldPassword};
  const Password next{newPassword};
  return perform(context, kChangePassword, *fallback, [&](Terms& terms) {
    return manager.changePassword(context, terms.flags, terms.level, old.length, old.text,
                                  next.length, next.text, &terms.retry);
  });
}

int32_t KTVLogin(ContextHandle context, uint32_t addressCount, const DDCNETADDRESS* addresses,
                 const char* password, uint32_t* fallback) {
  const Password given{password};
  return perform(context, kLogin, *fallback, [&](Terms& terms) {
    return manager.login(context, addressCount, addresses, terms.level, given.length, given.text,
                         &terms.retry);
  });
}

int32_t KTVVerifyPassword(ContextHandle context, const char* password, uint32_t* fallback) {
  const Password given{password};
  return perform(context, kVerifyPassword, *fallback, [&](Terms& terms) {
    return manager.verifyPassword(context, terms.flags, terms.level, given.length, given.text,
                                  &terms.retry);
  });
}
