#pragma once

#include <cstdint>

#include "dsutil/number.h"

namespace vtx {

// The first word of a VRSetOperation or VRGetOperation request.
enum class DriverOperation : uint32_t {
  ReplicationFilter = 0,
  DriverState = 1,
  DriverSet = 2,
  ResyncDriver = 3,
  DriverTimestamp = 4,
  MigrateApplication = 7,
  ClearReplicationFilter = 8,
};

}  // namespace vtx
