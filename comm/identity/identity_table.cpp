#include "comm/identity/identity_table.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "comm/identity/departing_module.h"
#include "comm/identity/module_slots.h"
#include "dsutil/bits.h"
#include "dsutil/memory/started.h"
#include "dsutil/memory/vector.h"
#include "dsutil/output.h"
#include "dsutil/sync/critical_section.h"
#include "dsutil/time/clock.h"

namespace vtx {
namespace {

constexpr int32_t kGrowthStep = 8;

struct Identity {
  uint32_t creationTime = 0;
  uint32_t kind = 0;
  uint32_t connectionUses = 0;
  bool removed = false;
  // Its connections are being cleared. Nobody can open it any more, and nobody gets its index yet.
  bool ending = false;
  ModuleSlots holders;
  CredentialReference credential;
  bool libraryCredential = false;  // and so one that the stop may let go of

  void hold(ICredential* given) {
    credential = useCredential(given);
    libraryCredential = isLibraryCredential(given);
  }
};

struct IdentityTable {
  Vector<Owned<Identity>> entries;
  std::array<int32_t, IDENTITY_KIND_COUNT> defaults{kNoIdentity, kNoIdentity, kNoIdentity};
};

// Guards the table, which is null while the layer is stopped, and every identity. It is never held
// while the connection table is called.
constinit CriticalSection identityLock;
constinit Started<IdentityTable> table;

int32_t tableSize() { return !table ? 0 : static_cast<int32_t>(table->entries.size()); }

Identity* identityAt(int32_t index) {
  Identity* identity = index >= 0 && index < tableSize() ? table->entries[index].get() : nullptr;
  return identity != nullptr && !identity->ending ? identity : nullptr;
}

// Null unless the handle is held.
Identity* identityOf(IdentityHandle handle) {
  Identity* identity = identityAt(handleIndex(handle));
  return identity != nullptr && identity->holders.uses(handleSlot(handle)) != 0 ? identity
                                                                                : nullptr;
}

// The lowest index from `first` on whose identity passes the test, or kNoIdentity.
template <class Test>
int32_t findIdentity(int32_t first, Test test) {
  for (int32_t index = first; index < tableSize(); ++index) {
    if (const Identity* identity = identityAt(index); identity != nullptr && test(*identity))
      return index;
  }
  return kNoIdentity;
}

// Runs `action` on the identity of a handle, under the lock.
template <class Action>
int32_t withIdentity(IdentityHandle handle, Action action) {
  const Lock lock{identityLock};
  Identity* identity = identityOf(handle);
  return identity == nullptr ? DSMakeError(ERR_INVALID_IDENTITY) : action(*identity);
}

bool isListed(const Identity& identity) { return !identity.removed || identity.holders.held(); }

bool isDefault(int32_t index) {
  return std::ranges::find(table->defaults, index) != table->defaults.end();
}

// The highest free index, or when the table has to grow the first new one.
int32_t takeFreeIndex(int32_t& index) {
  for (index = tableSize() - 1; index >= 0; --index) {
    if (!table->entries[index]) return 0;
  }
  index = tableSize();
  return table->entries.resize(index + kGrowthStep);
}

// Set by the connection layer, and read without the lock.
constinit std::atomic<IdentityEndHook> identityEndHook = nullptr;

// The caller holds the lock once.
void endIdentity(int32_t index) {
  table->entries[index]->ending = true;
  {
    const Unlocked unlocked{identityLock};
    if (const IdentityEndHook clearConnections = identityEndHook) clearConnections(index);
  }
  table->entries[index].reset();
}

void closeHandle(Identity& identity, IdentityHandle handle) {
  identity.holders.release(handleSlot(handle));
  if (!identity.holders.held() && !isDefault(handleIndex(handle))) endIdentity(handleIndex(handle));
}

// One of the handles that the module holds, or VTX_NO_HANDLE.
IdentityHandle findHandleOf(const OVP_ModHandle_t* module) {
  const Lock lock{identityLock};
  const int32_t index = findIdentity(
      0, [&](const Identity& identity) { return identity.holders.find(module) != kNoSlot; });
  return index == kNoIdentity ? VTX_NO_HANDLE
                              : makeHandle(index, identityAt(index)->holders.find(module));
}

}  // namespace

void setIdentityEndHook(IdentityEndHook hook) { identityEndHook = hook; }

int32_t startIdentityTable() {
  VTX_TRY(identityLock.create("DS_ncCommonSem"));
  return table.start();
}

// The identities that are left go with the table, but of their credentials only the library's own:
// the code of any other may be unloaded by now.
void stopIdentityTable() {
  const Owned<IdentityTable> stopped = table.take();
  if (stopped) {
    for (const Owned<Identity>& identity : stopped->entries) {
      if (identity && !identity->libraryCredential)
        static_cast<void>(identity->credential.release());
    }
  }
  identityLock.destroy();
}

}  // namespace vtx

using namespace vtx;

int32_t NCAddIdentity(OVP_ModHandle_t* module, uint32_t kind, ICredential* credential,
                      IdentityHandle* handle) {
  if (module == nullptr) return DSMakeError(ERR_INVALID_TASK);

  Owned<Identity> identity = makeOwned<Identity>();
  VTX_TRY(allocated(identity));
  int32_t slot = kNoSlot;
  VTX_TRY(identity->holders.acquire(module, slot));
  identity->creationTime = TMTime();
  identity->kind = kind;
  identity->hold(credential);

  const Lock lock{identityLock};
  if (!table) return DSMakeError(ERR_SYSTEM_FAILURE);
  int32_t index = kNoIdentity;
  VTX_TRY(takeFreeIndex(index));
  table->entries[index] = std::move(identity);
  *handle = makeHandle(index, slot);
  return 0;
}

int32_t NCUpdateIdentity(IdentityHandle handle, ICredential* credential) {
  return withIdentity(handle, [&](Identity& identity) {
    identity.hold(credential);
    return 0;
  });
}

int32_t NCOpenDefaultIdentity(OVP_ModHandle_t* module, uint32_t kind, IdentityHandle* handle) {
  if (kind >= IDENTITY_KIND_COUNT) return DSMakeError(ERR_INVALID_PARAMETER);

  const Lock lock{identityLock};
  int32_t index = !table ? kNoIdentity : table->defaults[kind];
  if (index == kNoIdentity) {
    index = findIdentity(
        0, [&](const Identity& identity) { return identity.kind == kind && !identity.removed; });
  }
  return NCOpenIdentityWithReference(index, module, handle);
}

int32_t NCSetDefaultIdentity(uint32_t kind, IdentityHandle handle) {
  if (kind >= IDENTITY_KIND_COUNT) return DSMakeError(ERR_INVALID_PARAMETER);
  return withIdentity(handle, [&](const Identity& /*identity*/) {
    table->defaults[kind] = handleIndex(handle);
    return 0;
  });
}

int32_t NCOpenIdentityWithReference(int32_t index, OVP_ModHandle_t* module,
                                    IdentityHandle* handle) {
  if (module == nullptr) return DSMakeError(ERR_INVALID_TASK);

  const Lock lock{identityLock};
  Identity* identity = identityAt(index);
  if (identity == nullptr) return DSMakeError(ERR_INVALID_IDENTITY);
  int32_t slot = kNoSlot;
  VTX_TRY(identity->holders.acquire(module, slot));
  *handle = makeHandle(index, slot);
  return 0;
}

int32_t NCGetIdentityReference(IdentityHandle handle, int32_t* index) {
  return withIdentity(handle, [&](const Identity& /*identity*/) {
    *index = handleIndex(handle);
    return 0;
  });
}

int32_t NCOpenFirstIdentity(OVP_ModHandle_t* module, IdentityHandle* handle) {
  const Lock lock{identityLock};
  return NCOpenIdentityWithReference(findIdentity(0, isListed), module, handle);
}

int32_t NCOpenNextIdentity(IdentityHandle* handle) {
  const IdentityHandle previous = std::exchange(*handle, VTX_NO_HANDLE);
  const int32_t error = withIdentity(previous, [&](const Identity& identity) {
    return NCOpenIdentityWithReference(findIdentity(handleIndex(previous) + 1, isListed),
                                       identity.holders.module(handleSlot(previous)), handle);
  });
  NCCloseIdentity(previous);
  return error;
}

int32_t NCDuplicateIdentityHandle(IdentityHandle handle, IdentityHandle* copy) {
  return withIdentity(handle, [&](const Identity& identity) {
    return NCOpenIdentityWithReference(handleIndex(handle),
                                       identity.holders.module(handleSlot(handle)), copy);
  });
}

void NCCloseIdentity(IdentityHandle handle) {
  const Lock lock{identityLock};
  if (Identity* identity = identityOf(handle)) closeHandle(*identity, handle);
}

int32_t NCRemoveIdentity(IdentityHandle handle) {
  return withIdentity(handle, [&](Identity& identity) {
    if (!isDefault(handleIndex(handle))) identity.removed = true;
    closeHandle(identity, handle);
    return 0;
  });
}

int32_t NCGetIdentityInfo(IdentityHandle handle, uint32_t* kind, uint32_t* flags,
                          ICredential** credential) {
  return withIdentity(handle, [&](const Identity& identity) {
    setIfWanted(kind, identity.kind);
    setIfWanted(flags, bitsIf(identity.removed, IDENTITY_REMOVED));
    if (credential != nullptr) *credential = useCredential(identity.credential.get()).release();
    return 0;
  });
}

int32_t NCGetIdentityTaskList(IdentityHandle handle, uint32_t* creationTime, uint32_t* reserved,
                              uint32_t* connectionUses, uint32_t* moduleCount,
                              OVP_ModHandle_t*** modules, uint32_t** useCounts) {
  *modules = nullptr;
  *useCounts = nullptr;
  return withIdentity(handle, [&](const Identity& identity) {
    const uint32_t count = identity.holders.moduleCount();
    setIfWanted(creationTime, identity.creationTime);
    setIfWanted(reserved, 0);
    setIfWanted(connectionUses, identity.connectionUses);
    setIfWanted(moduleCount, count);

    auto moduleArray = makeOwnedArray<OVP_ModHandle_t*>(count);
    VTX_TRY(allocated(moduleArray));
    auto useArray = makeOwnedArray<uint32_t>(count);
    VTX_TRY(allocated(useArray));
    identity.holders.copyHolders(moduleArray.get(), useArray.get());
    *modules = moduleArray.release();
    *useCounts = useArray.release();
    return 0;
  });
}

void NCIncIdentityConnUseCount(int32_t index) {
  const Lock lock{identityLock};
  if (Identity* identity = identityAt(index)) ++identity->connectionUses;
}

void NCDecIdentityConnUseCount(int32_t index) {
  const Lock lock{identityLock};
  Identity* identity = identityAt(index);
  // A connection can outlive its identity and be released when another has the index.
  if (identity != nullptr && identity->connectionUses != 0) --identity->connectionUses;
}

void vtx::closeIdentitiesOf(OVP_ModHandle_t* module) {
  uint32_t closed = 0;
  for (IdentityHandle handle; (handle = findHandleOf(module)) != VTX_NO_HANDLE; ++closed)
    NCCloseIdentity(handle);
  traceLeftOpen(module, closed, "Module (%x) %s unloaded with %d open identities",
                "Module %x unloaded with  %d open identities");
}
