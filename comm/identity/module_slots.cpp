#include "comm/identity/module_slots.h"

#include <algorithm>

#include "dsutil/memory/owned.h"

namespace vtx {
namespace {

constexpr int32_t kGrowthStep = 32;
constexpr int32_t kMaxCapacity = 224;
static_assert(kMaxCapacity <= 1 << kSlotBits);

int32_t grow(int32_t& capacity, OVP_ModHandle_t**& modules, uint32_t*& useCounts) {
  const int32_t larger = capacity + kGrowthStep;
  if (larger > kMaxCapacity) return DSMakeError(ERR_SYSTEM_FAILURE);

  uint8_t* block =
      makeOwnedArray<uint8_t>(larger * (sizeof *modules + sizeof *useCounts)).release();
  VTX_TRY(allocated(block));
  auto* newModules = reinterpret_cast<OVP_ModHandle_t**>(block);
  auto* newUseCounts = reinterpret_cast<uint32_t*>(newModules + larger);
  std::copy_n(modules, capacity, newModules);
  std::copy_n(useCounts, capacity, newUseCounts);

  DMFree(std::exchange(modules, newModules));
  useCounts = newUseCounts;
  capacity = larger;
  return 0;
}

}  // namespace

ModuleSlots::~ModuleSlots() { DMFree(modules_); }

int32_t ModuleSlots::acquire(OVP_ModHandle_t* module, int32_t& slot) {
  return NCLockResource(module, &capacity_, &moduleCount_, &modules_, &useCounts_, &slot);
}

void ModuleSlots::release(int32_t slot) {
  NCUnlockResource(slot, &capacity_, &moduleCount_, &modules_, &useCounts_);
}

int32_t ModuleSlots::find(const OVP_ModHandle_t* module) const {
  const int32_t slot = NCFindModHandle(module, modules_, capacity_);
  return uses(slot) != 0 ? slot : kNoSlot;
}

void ModuleSlots::copyHolders(OVP_ModHandle_t** modules, uint32_t* useCounts) const {
  for (int32_t slot = 0; slot < capacity_; ++slot) {
    if (useCounts_[slot] == 0) continue;
    *modules++ = modules_[slot];
    *useCounts++ = useCounts_[slot];
  }
}

}  // namespace vtx

using namespace vtx;

int32_t NCFindModHandle(const OVP_ModHandle_t* module, OVP_ModHandle_t* const* handles,
                        uint32_t count) {
  OVP_ModHandle_t* const* found = std::find(handles, handles + count, module);
  return found == handles + count ? kNoSlot : static_cast<int32_t>(found - handles);
}

int32_t NCLockResource(OVP_ModHandle_t* module, int32_t* capacity, int32_t* moduleCount,
                       OVP_ModHandle_t*** handles, uint32_t** useCounts, int32_t* slot) {
  int32_t chosen = NCFindModHandle(module, *handles, *capacity);
  if (chosen == kNoSlot) {
    chosen = static_cast<int32_t>(std::find(*useCounts, *useCounts + *capacity, 0U) - *useCounts);
    if (chosen == *capacity) VTX_TRY(grow(*capacity, *handles, *useCounts));
  }
  (*handles)[chosen] = module;
  if ((*useCounts)[chosen]++ == 0) ++*moduleCount;
  *slot = chosen;
  return 0;
}

void NCUnlockResource(int32_t slot, int32_t* capacity, int32_t* moduleCount,
                      OVP_ModHandle_t*** handles, uint32_t** useCounts) {
  if (slot < 0 || slot >= *capacity || (*useCounts)[slot] == 0) return;
  if (--(*useCounts)[slot] != 0) return;

  (*handles)[slot] = nullptr;
  if (--*moduleCount == 0) {
    DMFree(std::exchange(*handles, nullptr));
    *useCounts = nullptr;
    *capacity = 0;
  }
}
