// Resolve-time costing (ARC): ranks servers by how long their latest resolve requests took. It is
// off until a host sets a mode.
#pragma once

#include <array>
#include <atomic>

#include "dsutil/sync/critical_section.h"
#include "vtx/address.h"
#include "vtx/types.h"

// The settings. All start at 0 and outlive a stop. Those marked "time" are set in seconds and read
// in milliseconds; those marked "host" are only kept for it.
enum : int32_t {
  ARC_MODE = 0,
  ARC_MAX_WAIT = 1,              // time, host
  ARC_RESOLVE_TIMEOUT = 2,       // time, host
  ARC_SERVER_INFO_INTERVAL = 3,  // time
  ARC_BACKGROUND_INTERVAL = 4,   // host
  ARC_WAITERS_WEIGHT = 5,
  ARC_LOCK_WEIGHT = 6,
  ARC_SETTING_COUNT = 7,
};

enum : int32_t { ARC_MODE_OFF = 0, ARC_MODE_ON = 1, ARC_MODE_VERBOSE = 2 };

// An unknown setting gives ERR_INVALID_REQUEST from the first, ERR_NOT_IMPLEMENTED from the second.
VTX_API int32_t NCSetARCValue(uint32_t value, int32_t setting);
VTX_API int32_t NCGetARCValue(int32_t setting);

// The measurements of one server address. A record lives until the connection layer stops. Times
// are milliseconds of the DNS clock.
struct ResolveTimes {
  static constexpr uint32_t kSlots = 30;

  std::atomic<ResolveTimes*> next;
  uint32_t lastStart;
  uint32_t lastServerInfoRequest;
  uint32_t connections;  // how many ever took the record
  uint32_t waiters;      // as the server last reported
  uint32_t lockTime;     // likewise
  uint32_t nextSlot;
  vtx::CriticalSection lock;  // guards all but the link and the address; no lock is taken under it
  TransportType addressType;
  uint8_t address[20];
  std::array<uint32_t, kSlots> startTimes;  // 0 in a free slot
  std::array<uint32_t, kSlots> tripTimes;   // UINT32_MAX until a measurement has ended there
};
VTX_PIN_SIZE(ResolveTimes, 296);

// The first record, or null. The list only grows at its end, so a host may walk it without a lock.
VTX_API std::atomic<ResolveTimes*> gv_ResolveTimesTable;
VTX_API ResolveTimes* NCGetResolveTimesTable();

// Start and stop: the lock of the list, and before that is freed, the records.
VTX_API int32_t NCAllocResolveTimeListSem();
VTX_API void NCTimerCleanup();
VTX_API void NCFreeResolveTimeListSem();

// Finds or creates the record of an address. Null for TRANSPORT_NAME and without memory.
VTX_API ResolveTimes* NCSetupTimeTracking(TransportType type, const void* address);

// The flag of a resolve request that asks the server for its waiters and lock time.
#define RESOLVE_SERVER_INFO 0x200000u

// Ends a measurement that NCTimerStart (comm/connection/costs.h) began, with the figures that the
// server reported.
VTX_API void NCTimerEnd(uint32_t slot, ResolveTimes* record, uint32_t waiters, uint32_t lockTime);

// The cost of the server. The caller holds the record's lock.
VTX_API uint32_t NCCalcARC(const ResolveTimes* record);

// Forget the measurements of one record, or of all.
VTX_API void NCResetTimeTracking(ResolveTimes* record, bool lockHeld);
VTX_API void NCTimersReset();

// Traces the mode and the records.
VTX_API void NCDisplayTimerList();

namespace vtx {

inline bool resolveCostingOn() { return NCGetARCValue(ARC_MODE) != ARC_MODE_OFF; }

// NCSetupTimeTracking for a connection that keeps the record, and is counted in it.
ResolveTimes* takeResolveTimes(TransportType type, const void* address);

// NCCalcARC under the record's lock; 0 for null.
uint32_t resolveCost(const ResolveTimes* record);

// What NCTimerStart does once the record is known. False when every slot is busy.
bool startMeasurement(ResolveTimes& record, uint32_t& slot, uint32_t& requestFlags);

}  // namespace vtx
