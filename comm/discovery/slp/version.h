// Which version of SLP the process speaks. Version 1 is not implemented, so the first call that
// tries it settles on version 2.
#pragma once

#include <atomic>

#include "dsutil/sync/critical_section.h"
#include "vtx/errors.h"

namespace vtx {

enum class SlpVersion : uint32_t { V1 = 1, V2 = 2 };

extern std::atomic<SlpVersion> slpVersion;

// Guards the switch of version and registration. slpLock may be taken under it.
extern CriticalSection rnrLock;

// Takes the version from $VTX_SLP_VERSION, if that is set.
void readSlpVersion();

// The result of a version 1 call, or ERR_NOT_IMPLEMENTED when it is version 2's turn.
template <class Call>
int32_t tryVersion1(Call call) {
  if (slpVersion != SlpVersion::V1) return ERR_NOT_IMPLEMENTED;
  const Lock lock{rnrLock};
  const int32_t error = call();
  if (error == ERR_NOT_IMPLEMENTED) slpVersion = SlpVersion::V2;
  return error;
}

}  // namespace vtx
