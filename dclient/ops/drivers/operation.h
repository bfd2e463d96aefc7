#pragma once

#include <cstdint>

namespace vtx {

// The first word of a VRSetOperation or VRGetOperation request.
enum DriverOperation : uint32_t {
  VR_REPLICATION_FILTER = 0,
  VR_DRIVER_STATE = 1,
  VR_DRIVER_SET = 2,
  VR_RESYNC_DRIVER = 3,
  VR_DRIVER_TIMESTAMP = 4,
  VR_MIGRATE_APPLICATION = 7,
  VR_CLEAR_REPLICATION_FILTER = 8,
};

}  // namespace vtx
