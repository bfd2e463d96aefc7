#include "dclient/core/context/table.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "dclient/core/context/host_agent.h"
#include "dclient/core/context/lifecycle.h"
#include "dsutil/host/module_path.h"
#include "dsutil/memory/started.h"
#include "dsutil/memory/vector.h"
#include "dsutil/sync/sleep.h"
#include "dsutil/time/clock.h"
#include "dsutil/trace/trace.h"

namespace vtx {

constinit CriticalSection contextTableLock;

namespace {

constexpr uint32_t kSlotsPerBlock = 128;
constexpr uint32_t kMaxBlocks = 256;
constexpr uint32_t kGenerationShift = 16;
constexpr uint32_t kGenerationMask = 0x7FFF;
constexpr uint32_t kNoSlot = UINT32_MAX;

// The generation of each module that has, or had, contexts.
class Generations {
 public:
  // Counts one more context of the module and gives its generation.
  int32_t use(const OVP_ModHandle_t* module, uint32_t& generation) {
    Entry* entry = find(module);
    if (entry == entries_.end()) {
      entry = std::find_if(entries_.begin(), entries_.end(),
                           [](const Entry& e) { return e.uses == 0; });
    }
    if (entry == entries_.end()) {
      VTX_TRY(entries_.push({}));
      entry = &entries_.back();
    }
    if (entry->uses == 0) *entry = {module, 0, next()};
    ++entry->uses;
    generation = entry->generation;
    return 0;
  }

  void release(const OVP_ModHandle_t* module) { --find(module)->uses; }

 private:
  struct Entry {
    const OVP_ModHandle_t* module;
    uint32_t uses;
    uint32_t generation;
  };

  Entry* find(const OVP_ModHandle_t* module) {
    return std::find_if(entries_.begin(), entries_.end(),
                        [&](const Entry& e) { return e.module == module; });
  }

  uint32_t next() {
    if ((++counter_ & kGenerationMask) == kGenerationMask) counter_ = 1;
    return counter_;
  }

  Vector<Entry> entries_;
  // Seeded from the clock, so that handles of an earlier start are unlikely to be valid.
  uint32_t counter_ = TMTime() & kGenerationMask;
};

struct Slot {
  std::atomic<ContextHandle> handle{VTX_NO_HANDLE};  // while in use; read without the lock
  uint32_t nextFree = kNoSlot;
  DContext context;
};

class DClientState {
 public:
  uint32_t slotCount() const { return slotCount_; }
  uint32_t activeCount() const { return activeCount_; }
  Slot& operator[](uint32_t index) {
    return (*blocks_[index / kSlotsPerBlock])[index % kSlotsPerBlock];
  }

  int32_t insert(DContext& context, ContextHandle* handle) {
    if (firstFree_ == kNoSlot) VTX_TRY(addBlock());
    uint32_t generation = 0;
    VTX_TRY(generations_.use(context.module, generation));

    const uint32_t index = firstFree_;
    Slot& slot = (*this)[index];
    firstFree_ = slot.nextFree;
    ++activeCount_;
    slot.context = std::exchange(context, {});
    slot.handle = *handle = static_cast<ContextHandle>(generation << kGenerationShift | index);
    return 0;
  }

  DContext remove(uint32_t index) {
    Slot& slot = (*this)[index];
    slot.handle = VTX_NO_HANDLE;
    slot.nextFree = std::exchange(firstFree_, index);
    --activeCount_;
    generations_.release(slot.context.module);
    return std::exchange(slot.context, {});
  }

 private:
  using Block = std::array<Slot, kSlotsPerBlock>;

  int32_t addBlock() {
    const uint32_t first = slotCount_;
    if (first == kMaxBlocks * kSlotsPerBlock) return DSMakeError(ERR_INSUFFICIENT_BUFFER);
    Owned<Block>& block = blocks_[first / kSlotsPerBlock] = makeOwned<Block>();
    VTX_TRY(allocated(block));
    for (uint32_t i = 0; i + 1 < kSlotsPerBlock; ++i) (*block)[i].nextFree = first + i + 1;
    firstFree_ = first;
    slotCount_ = first + kSlotsPerBlock;
    return 0;
  }

  // A block is there before the count covers it and stays until the stop, so looking a handle up
  // needs no lock.
  std::array<Owned<Block>, kMaxBlocks> blocks_;
  std::atomic<uint32_t> slotCount_{0};
  uint32_t activeCount_ = 0;
  uint32_t firstFree_ = kNoSlot;
  Generations generations_;
};

// Empty while the library is stopped.
constinit Started<DClientState> table;

void freeForgottenContext(ContextHandle handle, const OVP_ModHandle_t* module) {
  if (const ModulePath path{module}; path.known()) {
    trace(TAG_RSLV, "Context %08x still in use by module (%lx) %s when unloading\r\n",
          slotOf(handle), traceWord(module), path.text());
  } else {
    trace(TAG_RSLV, "Context %08x still in use by module %lx when unloading\r\n", slotOf(handle),
          traceWord(module));
  }
  DCFreeContext(handle);
}

}  // namespace

DContext* findContext(ContextHandle handle) {
  if (!table || slotOf(handle) >= table->slotCount()) return nullptr;
  Slot& slot = (*table)[slotOf(handle)];
  return slot.handle == handle ? &slot.context : nullptr;
}

int32_t insertContext(DContext& context, ContextHandle* handle) {
  const Lock lock{contextTableLock};
  return table ? table->insert(context, handle) : DSMakeError(ERR_DCLIENT_UNAVAILABLE);
}

DContext removeContext(ContextHandle handle) {
  const Lock lock{contextTableLock};
  return findContext(handle) != nullptr ? table->remove(slotOf(handle)) : DContext{};
}

DContext& contextInSlot(uint32_t slot) { return (*table)[slot].context; }

}  // namespace vtx

using namespace vtx;

int32_t LoadDClient() {
  if (table) return 0;
  Owned<DClientState> created = makeOwned<DClientState>();
  VTX_TRY(allocated(created));
  VTX_TRY(contextTableLock.create("DClientCritSect"));
  resetHostAgent();
  table.adopt(std::move(created));
  return 0;
}

void UnloadDClient() {
  if (!table) return;
  {
    const Lock lock{contextTableLock};
    bool waited = false;
    for (uint32_t index = 0; index < table->slotCount(); ++index) {
      const ContextHandle handle = (*table)[index].handle;
      const OVP_ModHandle_t* module = (*table)[index].context.module;
      if (handle == VTX_NO_HANDLE) continue;
      const Unlocked unlocked{contextTableLock};
      // Their owners may be about to finish with them. One grace period serves them all, so that
      // the stop does not take longer for each context that a program forgot.
      if (!std::exchange(waited, true)) SYSleepWithDelay();
      freeForgottenContext(handle, module);
    }
  }
  table.stop();
  contextTableLock.destroy();
}

int32_t AttachDClient() { return DSMakeError(ERR_INSUFFICIENT_MEMORY); }

int32_t DCValidateContext(ContextHandle handle) {
  return withContext(handle, [](const DContext& /*context*/) {});
}

uint32_t DCGetContextCount() { return table ? table->slotCount() : 0; }

uint32_t DCGetActiveContextCount() {
  const Lock lock{contextTableLock};
  return table ? table->activeCount() : 0;
}
