#pragma once

#include "dsutil/memory/owned.h"
#include "vtx/security.h"

namespace vtx {

// A context's own copy of what its server must prove over TLS.
struct SecurityInfo {
  uint32_t kind = SECURITY_INFO_NONE;
  Owned<void> data;

  // Takes a copy of `source`, and stays as it was after an error.
  [[nodiscard]] int32_t assign(uint32_t sourceKind, const void* source);
};

}  // namespace vtx
