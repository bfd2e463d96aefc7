#include "dsutil/sync/critical_section.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "dsutil/memory/owned.h"
#include "dsutil/memory/started.h"

using namespace vtx;

namespace {

constexpr uint32_t kRows = 256;
constexpr uint32_t kSlotsPerRow = 128;

struct Slot {
  bool inUse = false;
  // Only the holder of the mutex writes these two; anyone may read them.
  std::atomic<uint32_t> depth;
  std::atomic<pthread_t> owner;
  OVP_LMutex_t mutex;
};

using Row = std::array<Slot, kSlotsPerRow>;

struct Table {
  std::array<Owned<Row>, kRows> rows;  // allocated on demand, and kept until the stop
  CritSecHandle lowestFree = 0;        // every handle below it is in use
};

// Guards the start count, the table and the inUse marks, but not entering and leaving a section.
// No lock is taken under it.
constinit Mutex allocationLock;
uint32_t starts = 0;
constinit Started<Table> table;

Slot& slotOf(CritSecHandle handle) {
  return (*table->rows[handle / kSlotsPerRow])[handle % kSlotsPerRow];
}

}  // namespace

int32_t SYInit(OVP_ModHandle_t* /*module*/) {
  const Lock lock{allocationLock};
  if (starts == 0) VTX_TRY(table.start());
  ++starts;
  return 0;
}

void SYExit() {
  const Lock lock{allocationLock};
  if (starts > 0 && --starts == 0) table.stop();
}

int32_t SYAllocCritSec(CritSecHandle* handle, const char* /*name*/) {
  const Lock lock{allocationLock};
  if (!table) return DSMakeError(ERR_SYSTEM_FAILURE);

  for (CritSecHandle& next = table->lowestFree; next < kRows * kSlotsPerRow; ++next) {
    Owned<Row>& row = table->rows[next / kSlotsPerRow];
    if (!row) row = makeOwned<Row>();
    VTX_TRY(allocated(row));
    if (Slot& slot = slotOf(next); !slot.inUse) {
      slot.inUse = true;
      OVP_LMutexCreate(&slot.mutex);
      *handle = next;
      return 0;
    }
  }
  return DSMakeError(ERR_INSUFFICIENT_MEMORY);
}

void SYFreeCritSec(CritSecHandle handle) {
  const Lock lock{allocationLock};
  Slot& slot = slotOf(handle);
  OVP_LMutexDestroy(&slot.mutex);
  slot.inUse = false;
  slot.depth = 0;
  table->lowestFree = std::min(table->lowestFree, handle);
}

void SYBeginCritSec(CritSecHandle handle) {
  Slot& slot = slotOf(handle);
  OVP_LMutexAcquire(&slot.mutex);
  slot.owner.store(pthread_self(), std::memory_order_relaxed);
  slot.depth.store(slot.depth + 1, std::memory_order_release);
}

void SYEndCritSec(CritSecHandle handle) {
  Slot& slot = slotOf(handle);
  const uint32_t depth = slot.depth - 1;
  slot.depth.store(depth, std::memory_order_release);
  if (depth == 0) slot.owner.store(pthread_t{}, std::memory_order_relaxed);
  OVP_LMutexRelease(&slot.mutex);
}

bool SYIsLockedCritSec(CritSecHandle handle) { return slotOf(handle).depth != 0; }

bool SYIsLockedCritSecV2(CritSecHandle handle) {
  return SYIsLockedCritSec(handle) && pthread_equal(slotOf(handle).owner, pthread_self()) != 0;
}

void SYEnforceCritSec(CritSecHandle /*handle*/) {}
