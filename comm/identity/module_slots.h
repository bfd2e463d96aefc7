// How several modules hold one shared record, an identity or a connection. Each holder has a slot
// that counts its uses, and a handle is the record's table index and that slot. Whoever calls
// these holds the lock that guards the record.
#pragma once

#include "vtx/module.h"

// The first index at which `handles` has the module, or -1.
VTX_API int32_t NCFindModHandle(const OVP_ModHandle_t* module, OVP_ModHandle_t* const* handles,
                                uint32_t count);

// ModuleSlots::acquire and release for a host that keeps the four fields itself, all zero at first.
VTX_API int32_t NCLockResource(OVP_ModHandle_t* module, int32_t* capacity, int32_t* moduleCount,
                               OVP_ModHandle_t*** handles, uint32_t** useCounts, int32_t* slot);
VTX_API void NCUnlockResource(int32_t slot, int32_t* capacity, int32_t* moduleCount,
                              OVP_ModHandle_t*** handles, uint32_t** useCounts);

namespace vtx {

constexpr int32_t kSlotBits = 8;
constexpr int32_t kNoSlot = -1;

constexpr int32_t makeHandle(int32_t index, int32_t slot) { return index << kSlotBits | slot; }
// Negative for a negative handle.
constexpr int32_t handleIndex(int32_t handle) { return handle >> kSlotBits; }
constexpr int32_t handleSlot(int32_t handle) { return handle & ((1 << kSlotBits) - 1); }

class ModuleSlots {
 public:
  ModuleSlots() = default;
  ModuleSlots(const ModuleSlots&) = delete;
  ModuleSlots& operator=(const ModuleSlots&) = delete;
  ~ModuleSlots();

  // Adds a use to the module's slot, or to the lowest free one. ERR_SYSTEM_FAILURE when 224 other
  // modules hold the record.
  [[nodiscard]] int32_t acquire(OVP_ModHandle_t* module, int32_t& slot);
  // Drops a use. A slot that nobody holds is ignored.
  void release(int32_t slot);

  // The module's slot, or kNoSlot.
  int32_t find(const OVP_ModHandle_t* module) const;
  // 0 for any number that is not a held slot, which makes this the test of a handle.
  uint32_t uses(int32_t slot) const { return slot >= 0 && slot < capacity_ ? useCounts_[slot] : 0; }
  // Of a held slot.
  OVP_ModHandle_t* module(int32_t slot) const { return modules_[slot]; }

  bool held() const { return moduleCount_ != 0; }
  uint32_t moduleCount() const { return moduleCount_; }

  // Writes moduleCount() entries to each array: the holders in slot order, and their uses.
  void copyHolders(OVP_ModHandle_t** modules, uint32_t* useCounts) const;

 private:
  int32_t capacity_ = 0;
  int32_t moduleCount_ = 0;
  OVP_ModHandle_t** modules_ = nullptr;  // one block, with the use counts behind the modules
  uint32_t* useCounts_ = nullptr;
};

}  // namespace vtx
