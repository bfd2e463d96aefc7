// The numbers that tune each transport. A connection copies those of its transport when it opens
// and goes by its copy from then on.
#pragma once

#include <array>

#include "dsutil/sync/critical_section.h"
#include "vtx/address.h"

// One of the PARM_ indexes. The library itself reads none of those marked "host".
using TransParm = uint32_t;

enum : TransParm {
  PARM_KNOWN = 0,
  PARM_ENABLED = 1,
  PARM_PRIORITY = 2,          // 0 is tried first; kTransportOff
  PARM_MAX_CONNECTIONS = 3,   // or kNoConnectionLimit
  PARM_OPEN_CONNECTIONS = 4,  // read-only
  PARM_OPEN_SOCKETS = 5,      // read-only
  PARM_HOST_SWITCH = 6,       // host
  PARM_HOST_VALUE = 7,        // host
  PARM_RETRIES = 8,           // per exchange
  PARM_HOST_COUNT = 9,        // host
  PARM_TIMEOUT_FACTOR = 10,
  PARM_EXPIRATION_SECONDS = 11,  // host
  PARM_HOST_MILLISECONDS = 12,   // host
  PARM_TIMEOUT_CEILING = 13,     // milliseconds
  PARM_MAX_ACKNOWLEDGEMENTS = 14,
  PARM_HOST_INTERVAL = 15,  // host
  PARM_COUNT = 16,
};

// 0 for an unknown type or index, for TRANSPORT_ALL, and while the connection layer is stopped.
VTX_API int32_t NCGetTransportParm(TransportType type, TransParm index);

// Both take TRANSPORT_ALL, and give ERR_INVALID_REQUEST for an unknown type or index and for a
// read-only one. A value out of range is corrected, not refused. While the connection layer is
// stopped they do nothing.
VTX_API int32_t NCSetTransportParm(TransportType type, TransParm index, int32_t value);
VTX_API int32_t NCSetDefaultTransportParm(TransportType type, TransParm index);

namespace vtx {

constexpr uint32_t kTransportCount = TRANSPORT_ALL;
constexpr int32_t kTransportOff = -1;
constexpr int32_t kNoConnectionLimit = -1;

using TransportParameters = std::array<int32_t, PARM_COUNT>;

// Guards the parameters of every transport, the protocol list and the socket counters. No lock is
// taken under it.
extern CriticalSection NCMiscSem;

// Creates NCMiscSem, reads the configured retry count and gives every parameter its default.
[[nodiscard]] int32_t startTransportParameters();
// Harmless without a start.
void stopTransportParameters();

// The live values of a type below kTransportCount. The caller holds NCMiscSem.
TransportParameters& transportParameters(TransportType type);

// Stores `value`, corrected by the rules for connections, in the copy that a connection of `type`
// holds. ERR_INVALID_REQUEST for an unknown or read-only index. Takes NCMiscSem.
[[nodiscard]] int32_t setConnectionParameter(TransportParameters& parameters, TransportType type,
                                             TransParm index, int32_t value);

}  // namespace vtx
