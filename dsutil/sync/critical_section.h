// Recursive locks that are handed out as small numbers from one table.
#pragma once

#include "dsutil/sync/lock.h"
#include "vtx/module.h"

using CritSecHandle = uint32_t;

// Counted start and stop of the table.
VTX_API int32_t SYInit(OVP_ModHandle_t* module);
VTX_API void SYExit();

// Gives the lowest free handle; ERR_INSUFFICIENT_MEMORY when all 32,768 are taken. The name is not
// kept.
VTX_API int32_t SYAllocCritSec(CritSecHandle* handle, const char* name);

// These trust their handle: it comes from SYAllocCritSec and has not been freed.
VTX_API void SYFreeCritSec(CritSecHandle handle);
VTX_API void SYBeginCritSec(CritSecHandle handle);
VTX_API void SYEndCritSec(CritSecHandle handle);

// Whether any thread holds the section, and whether the calling one does.
VTX_API bool SYIsLockedCritSec(CritSecHandle handle);
VTX_API bool SYIsLockedCritSecV2(CritSecHandle handle);

// A debugging aid of a host; it does nothing here.
VTX_API void SYEnforceCritSec(CritSecHandle handle);

namespace vtx {

// A critical section that a component creates when it starts and destroys when it stops. In
// between starts, when only one thread may be in the library, locking it does nothing.
class CriticalSection {
 public:
  constexpr CriticalSection() = default;
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  [[nodiscard]] int32_t create(const char* name) {
    return exists() ? 0 : SYAllocCritSec(&handle_, name);
  }
  void destroy() {
    if (exists()) SYFreeCritSec(std::exchange(handle_, kAbsent));
  }
  bool exists() const { return handle_ != kAbsent; }

  void lock() const {
    if (exists()) SYBeginCritSec(handle_);
  }
  void unlock() const {
    if (exists()) SYEndCritSec(handle_);
  }

 private:
  static constexpr CritSecHandle kAbsent = UINT32_MAX;
  CritSecHandle handle_ = kAbsent;
};

}  // namespace vtx
