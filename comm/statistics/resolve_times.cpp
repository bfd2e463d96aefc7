#include "comm/statistics/resolve_times.h"

#include <algorithm>

#include "comm/discovery/dns_clock.h"
#include "comm/transport/address_types.h"
#include "comm/transport/bad_address_cache.h"
#include "dsutil/memory/owned.h"
#include "dsutil/trace/trace.h"

constinit std::atomic<ResolveTimes*> gv_ResolveTimesTable = nullptr;

namespace vtx {
namespace {

constexpr uint32_t kSlots = ResolveTimes::kSlots;
constexpr uint32_t kFreeSlot = 0;
constexpr uint32_t kNoTrip = UINT32_MAX;
constexpr uint32_t kMsPerSecond = 1000;

// A millisecond of the average trip costs this much.
constexpr uint32_t kTripWeight = 4;

constinit std::array<std::atomic<uint32_t>, ARC_SETTING_COUNT> settings{};

// Guards additions to the list. A record's lock or the bad address cache's may be taken under it.
constinit CriticalSection listLock;

bool isSetting(int32_t setting) { return setting >= 0 && setting < ARC_SETTING_COUNT; }
bool verbose() { return settings[ARC_MODE] == ARC_MODE_VERBOSE; }

// The DNS clock follows the calendar, which may be set back while a request runs.
uint32_t elapsed(uint32_t start, uint32_t now) {
  return std::max(static_cast<int32_t>(now - start), 0);
}

uint32_t addressSize(const ResolveTimes& record) { return GetAddrSize(record.addressType); }

void forgetMeasurements(ResolveTimes& record) {
  record.startTimes.fill(kFreeSlot);
  record.tripTimes.fill(kNoTrip);
  record.waiters = record.lockTime = record.nextSlot = 0;
}

ResolveTimes* newRecord(TransportType type, const void* address) {
  Owned<ResolveTimes> record = makeOwned<ResolveTimes>();
  if (!record || record->lock.create("DS_ResolveTimesPrimv") != 0) return nullptr;
  record->addressType = type;
  copyBytes(record->address, byteView(address, GetAddrSize(type)));
  forgetMeasurements(*record);
  return record.release();
}

class Average {
 public:
  void add(uint32_t sample) {
    sum_ += sample;
    ++count_;
  }
  uint32_t value() const { return count_ == 0 ? 0 : static_cast<uint32_t>(sum_ / count_); }

 private:
  uint64_t sum_ = 0;
  uint32_t count_ = 0;
};

// Overdue requests count too, so that a server which has stalled gets dearer before it answers.
uint32_t averageTrip(const ResolveTimes& record) {
  Average trips;
  for (const uint32_t trip : record.tripTimes) {
    if (trip != kNoTrip) trips.add(trip);
  }
  if (record.connections != 0) {
    const uint32_t usual = trips.value();
    const uint32_t now = DNSMillisecondsUp();
    for (const uint32_t start : record.startTimes) {
      if (start != kFreeSlot && elapsed(start, now) > usual) trips.add(elapsed(start, now));
    }
  }
  return trips.value();
}

bool serverInfoDue(const ResolveTimes& record, uint32_t now) {
  const uint32_t interval = settings[ARC_SERVER_INFO_INTERVAL];
  return interval != 0 && now - record.lastServerInfoRequest > interval;
}

void traceRecord(uint32_t number, const ResolveTimes& record) {
  const bool bad = NCAddressIsInBAC(record.addressType, addressSize(record), record.address);
  const Lock lock{record.lock};
  const uint32_t now = DNSMillisecondsUp();
  const uint32_t lastUse = (now - record.lastStart) / kMsPerSecond;
  const uint32_t checked = (now - record.lastServerInfoRequest) / kMsPerSecond;
  if (bad) {
    trace(TAG_DEBUG, "%14C% 3d %*.*a\t% 7d  % 6d  % 6d is in BAD ADDRESS CACHE", number,
          record.addressType, addressSize(record), record.address, kBadAddressCost, lastUse,
          checked);
    return;
  }
  const auto idle = static_cast<uint32_t>(std::ranges::count(record.startTimes, kFreeSlot));
  trace(TAG_DEBUG, "%11C% 3d %*.*a\t% 7d  % 6d  % 6d   % 2d     % 3d % 6d", number,
        record.addressType, addressSize(record), record.address, NCCalcARC(&record), lastUse,
        checked, kSlots - idle, record.waiters, record.lockTime / kMsPerSecond);
}

void traceRecords() {
  const Lock lock{listLock};
  if (gv_ResolveTimesTable == nullptr) {
    trace(TAG_DEBUG, "%14CThere are not currently any ARC timers");
    return;
  }
  trace(TAG_DEBUG, "%14CResolve Time Costs Follow:");
  trace(TAG_DEBUG,
        "%9CSlot  Transport Address\t           Cost LastUse Checked #Req waiters LockTime");
  uint32_t number = 0;
  for (const ResolveTimes* record = gv_ResolveTimesTable; record != nullptr; record = record->next)
    traceRecord(++number, *record);
  trace(TAG_DEBUG, " ");
}

}  // namespace

ResolveTimes* takeResolveTimes(TransportType type, const void* address) {
  ResolveTimes* record = NCSetupTimeTracking(type, address);
  if (record != nullptr) {
    const Lock lock{record->lock};
    ++record->connections;
  }
  return record;
}

uint32_t resolveCost(const ResolveTimes* record) {
  if (record == nullptr) return 0;
  const Lock lock{record->lock};
  return NCCalcARC(record);
}

bool startMeasurement(ResolveTimes& record, uint32_t& slot, uint32_t& requestFlags) {
  const Lock lock{record.lock};
  uint32_t candidate = record.nextSlot;
  while (record.startTimes[candidate] != kFreeSlot) {
    candidate = (candidate + 1) % kSlots;
    if (candidate == record.nextSlot) return false;
  }

  const uint32_t now = DNSMillisecondsUp();
  slot = candidate;
  record.startTimes[slot] = record.lastStart = now;
  record.nextSlot = (slot + 1) % kSlots;

  if (serverInfoDue(record, now)) {
    requestFlags |= RESOLVE_SERVER_INFO;
    record.lastServerInfoRequest = now;
    if (verbose()) {
      trace(TAG_DEBUG, "%2CRequesting DS_INFO from %*.*a", record.addressType, addressSize(record),
            record.address);
    }
  }
  return true;
}

}  // namespace vtx

using namespace vtx;

int32_t NCSetARCValue(uint32_t value, int32_t setting) {
  if (!isSetting(setting)) return DSMakeError(ERR_INVALID_REQUEST);
  const bool isTime = setting >= ARC_MAX_WAIT && setting <= ARC_SERVER_INFO_INTERVAL;
  settings[setting] = isTime ? value * kMsPerSecond : value;
  return 0;
}

int32_t NCGetARCValue(int32_t setting) {
  if (!isSetting(setting)) return DSMakeError(ERR_NOT_IMPLEMENTED);
  return static_cast<int32_t>(settings[setting]);
}

ResolveTimes* NCGetResolveTimesTable() { return gv_ResolveTimesTable; }

int32_t NCAllocResolveTimeListSem() { return listLock.create("DS_ncResolveTimerListPrimv"); }

void NCFreeResolveTimeListSem() { listLock.destroy(); }

void NCTimerCleanup() {
  const Lock lock{listLock};
  Owned<ResolveTimes> record{gv_ResolveTimesTable.exchange(nullptr)};
  for (; record; record.reset(record->next)) record->lock.destroy();
}

ResolveTimes* NCSetupTimeTracking(TransportType type, const void* address) {
  if (GetAddrSize(type) == 0 || address == nullptr || !listLock.exists()) return nullptr;

  const Lock lock{listLock};
  std::atomic<ResolveTimes*>* link = &gv_ResolveTimesTable;
  while (ResolveTimes* record = *link) {
    if (SameAddress(record->addressType, record->address, type, address)) return record;
    link = &record->next;
  }
  return *link = newRecord(type, address);
}

void NCTimerEnd(uint32_t slot, ResolveTimes* record, uint32_t waiters, uint32_t lockTime) {
  if (record == nullptr || slot >= kSlots) return;

  const Lock lock{record->lock};
  const uint32_t trip = elapsed(record->startTimes[slot], DNSMillisecondsUp());
  if (verbose()) {
    trace(TAG_DEBUG, "Updated %*.*a tripTime = %d lockWait = % d waiters = %d", record->addressType,
          addressSize(*record), record->address, trip, record->lockTime, record->waiters);
  }
  if (std::exchange(record->startTimes[slot], kFreeSlot) == kFreeSlot) return;  // reset meanwhile
  record->tripTimes[slot] = trip;
  record->waiters = waiters;
  record->lockTime = lockTime;
}

uint32_t NCCalcARC(const ResolveTimes* record) {
  const uint32_t base = averageTrip(*record) * kTripWeight;
  if (verbose()) {
    trace(TAG_DEBUG, "NCCalcARC %*.*a average=%d waiters=%d lockTime=%d", record->addressType,
          addressSize(*record), record->address, base, record->waiters, record->lockTime);
  }
  return base + record->lockTime * settings[ARC_LOCK_WEIGHT] +
         record->waiters * settings[ARC_WAITERS_WEIGHT];
}

void NCResetTimeTracking(ResolveTimes* record, bool /*lockHeld*/) {
  const Lock lock{record->lock};  // recursive, so a caller that holds it loses nothing
  forgetMeasurements(*record);
}

void NCTimersReset() {
  trace(TAG_DEBUG, "%5C\nzeroing ARC costing timers");
  const Lock lock{listLock};
  for (ResolveTimes* record = gv_ResolveTimesTable; record != nullptr; record = record->next)
    NCResetTimeTracking(record, false);
}

void NCDisplayTimerList() {
  if (!resolveCostingOn()) {
    trace(TAG_DEBUG, "%5C\nARC is currently disabled !!!");
    return;
  }
  trace(TAG_DEBUG, verbose() ? "%5C\nARC is currently in DEBUG (verbose mode)"
                             : "%5C\nARC is currently enabled");
  traceRecords();
}
