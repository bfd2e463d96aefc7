#include "comm/discovery/slp/library.h"

#include <dlfcn.h>

#include <optional>

#include "dsutil/error.h"

namespace vtx {
namespace {

struct ErrorMapping {
  SLPError slp;
  int32_t error;
};

constexpr ErrorMapping kErrors[] = {
    {SLP_LAST_CALL, ERR_CALLBACK_CANCELLED},
    {SLP_PARSE_ERROR, ERR_INVALID_PARAMETER},
    {SLP_INVALID_REGISTRATION, ERR_INVALID_REQUEST},
    {SLP_SCOPE_NOT_SUPPORTED, ERR_INVALID_REQUEST},
    {SLP_BUFFER_OVERFLOW, ERR_INSUFFICIENT_BUFFER},
    {SLP_NETWORK_TIMED_OUT, ERR_NO_REFERRALS},
    {SLP_NETWORK_INIT_FAILED, ERR_SYSTEM_FAILURE},
    {SLP_INTERNAL_SYSTEM_ERROR, ERR_SYSTEM_FAILURE},
    {SLP_MEMORY_ALLOC_FAILED, ERR_INSUFFICIENT_MEMORY},
};

template <class Function>
bool resolve(void* library, const char* name, Function*& function) {
  function = reinterpret_cast<Function*>(dlsym(library, name));
  return function != nullptr;
}

std::optional<SlpLibrary> loadLibrary() {
  void* library = dlopen("libslp.so.1", RTLD_LAZY);
  if (library == nullptr) return std::nullopt;

  SlpLibrary slp{};
  if (resolve(library, "SLPOpen", slp.open) && resolve(library, "SLPClose", slp.close) &&
      resolve(library, "SLPReg", slp.reg) && resolve(library, "SLPDereg", slp.dereg) &&
      resolve(library, "SLPFindSrvs", slp.findSrvs) &&
      resolve(library, "SLPFindAttrs", slp.findAttrs) &&
      resolve(library, "SLPGetProperty", slp.getProperty))
    return slp;
  dlclose(library);
  return std::nullopt;
}

}  // namespace

constinit Mutex slpLock;

const char* SlpLibrary::scopes() const {
  const char* configured = getProperty("net.slp.useScopes");
  return configured != nullptr ? configured : "default";
}

const SlpLibrary* slpLibrary() {
  static const std::optional<SlpLibrary> library = loadLibrary();
  return library ? &*library : nullptr;
}

}  // namespace vtx

using namespace vtx;

int32_t SLPv2LoadLibrary() { return slpLibrary() != nullptr ? 0 : -1; }

int32_t SLPv2ToDSError(int32_t slpError) {
  if (slpError == SLP_OK) return 0;
  for (const auto& [slp, error] : kErrors) {
    if (slp == slpError) return DSMakeError(error);
  }
  return DSMakeError(ERR_OS_ERROR);
}
