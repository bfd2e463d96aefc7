#include "dclient/core/context/host_agent.h"

#include <atomic>

#include "dsutil/error.h"
#include "dsutil/sync/lock.h"

using namespace vtx;

namespace {

enum class LoadState { Unknown, Loaded, Unloaded };

std::atomic<IdentityHandle> agentIdentity{VTX_NO_HANDLE};
std::atomic<LocalAuthenticator> localAuthenticator;

// Guards the load state. No lock is taken under it.
constinit Mutex loadLock;
constinit Condition loadStateChanged;
LoadState loadState = LoadState::Unknown;

void setLoadState(LoadState state) {
  const Lock lock{loadLock};
  loadState = state;
  loadStateChanged.notifyAll();
}

}  // namespace

void vtx::resetHostAgent() {
  agentIdentity = VTX_NO_HANDLE;
  localAuthenticator = nullptr;
  setLoadState(LoadState::Unknown);
}

int32_t DCSetAgentIDHandle(IdentityHandle identity) {
  agentIdentity = identity;
  return 0;
}

int32_t DCGetAgentIDHandle(IdentityHandle* identity) {
  if (identity == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  *identity = agentIdentity;
  return 0;
}

void DCSetOxkLoaded() { setLoadState(LoadState::Loaded); }

void DCSetOxkUnloaded() { setLoadState(LoadState::Unloaded); }

int32_t DCEnsureOXKLoaded() {
  const Lock lock{loadLock};
  while (loadState == LoadState::Unknown) loadStateChanged.wait(loadLock);
  return loadState == LoadState::Loaded ? 0 : DSMakeError(ERR_FATAL);
}

void DCSetLocalAuthenticator(LocalAuthenticator authenticator) {
  localAuthenticator = authenticator;
}

int32_t DCLocalAuthenticate(ContextHandle handle) {
  const LocalAuthenticator authenticate = localAuthenticator;
  return authenticate != nullptr ? authenticate(handle) : DSMakeError(ERR_REQUEST_NOT_SUPPORTED);
}
