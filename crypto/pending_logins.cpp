#include "crypto/pending_logins.h"

#include "dsutil/memory/started.h"
#include "dsutil/memory/vector.h"
#include "dsutil/sync/critical_section.h"
#include "dsutil/trace/trace.h"

namespace vtx {
namespace {

constexpr uint32_t kHandleCount = 1024;

struct Entry {
  uint32_t handle;
  Owned<PendingLogin> login;
};

struct Registry {
  Vector<Entry> entries;
  uint32_t registered = 0;
};

// Guards `registry`. No other lock is taken under it, and the crypto service is not called.
constinit CriticalSection registryLock;
constinit Started<Registry> registry;

// Handles repeat, so the newest match counts: an older one is a login that was given up.
Entry* find(uint32_t handle, int32_t context) {
  if (!registry) return nullptr;
  for (size_t index = registry->entries.size(); index-- > 0;) {
    Entry& entry = registry->entries[index];
    if (entry.handle == handle && entry.login->context == context) return &entry;
  }
  return nullptr;
}

bool forget(uint32_t handle, int32_t context) {
  const Lock lock{registryLock};
  Entry* entry = find(handle, context);
  if (entry != nullptr) registry->entries.erase(entry);
  return entry != nullptr;
}

}  // namespace

int32_t startPendingLogins() {
  Owned<Registry> fresh = makeOwned<Registry>();
  VTX_TRY(allocated(fresh));
  VTX_TRY(registryLock.create("DS_ATShrdMemSyncPrimv"));
  registry.adopt(std::move(fresh));
  return 0;
}

void stopPendingLogins() {
  registry.stop();
  registryLock.destroy();
}

int32_t ATBRegisterContext(Owned<PendingLogin> login, uint32_t* handle) {
  const Lock lock{registryLock};
  if (!registry) return DSMakeError(ERR_CRYPTO_NOT_OPEN);
  const uint32_t next = registry->registered++ % kHandleCount;
  VTX_TRY(registry->entries.push({next, std::move(login)}));
  *handle = next;
  return 0;
}

int32_t ATBRetrieveContext(uint32_t handle, int32_t context, PendingLogin& copy) {
  const Lock lock{registryLock};
  const Entry* entry = find(handle, context);
  if (entry == nullptr) return DSMakeError(ERR_NO_SUCH_ENTRY);

  const PendingLogin& login = *entry->login;
  copy.context = login.context;
  copy.nonce = login.nonce;
  copy.hash = login.hash;
  copy.pad = login.pad;
  return copy.encryptedSeed.assign(login.encryptedSeed);
}

void ATBFreeContext(uint32_t handle, int32_t context) {
  if (forget(handle, context)) return;
  trace(TAG_VCLN, TraceLevel::Detail, "Attempted free AT Context Handle %d failed %E", handle,
        ERR_NO_SUCH_ENTRY);
}

}  // namespace vtx
