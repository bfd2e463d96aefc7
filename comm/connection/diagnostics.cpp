#include "comm/connection/diagnostics.h"

#include "comm/connection/connection_trace.h"
#include "comm/connection/expiry.h"
#include "comm/connection/table.h"
#include "comm/transport/protocol_list.h"
#include "comm/transport/socket_counters.h"
#include "dsutil/host/events.h"
#include "dsutil/host/hooks.h"
#include "dsutil/time/clock.h"

namespace vtx {
namespace {

constexpr uint32_t kSecondsPerMinute = 60;

// One entry of the table, copied so that it can be looked at without the lock.
class Snapshot {
 public:
  explicit Snapshot(int32_t index) {
    const Lock lock{NCConnSem};
    withinTable_ = index < tableSize();
    const CONNECTION* connection = connectionAt(index);
    inUse_ = connection != nullptr;
    if (inUse_) copy(index, *connection);
  }
  Snapshot(const Snapshot&) = delete;
  Snapshot& operator=(const Snapshot&) = delete;

  bool withinTable() const { return withinTable_; }
  bool inUse() const { return inUse_; }
  const ConnInfoRecord& record() const { return record_; }

  AddressView address() const { return {record_.type, {record_.address, record_.addressLength}}; }
  uint32_t expirationMinutes() const { return expirationSeconds_ / kSecondsPerMinute; }
  uint32_t lastAccessSecondsUp() const { return lastAccess_; }

 private:
  void copy(int32_t index, const CONNECTION& connection) {
    connection.holders.copyHolders(modules_.data(), useCounts_.data());
    address_ = connection.addressBytes;
    expirationSeconds_ = connection.getExpirationInterval();
    lastAccess_ = connection.lastAccess;
    const uint32_t addressLength = GetAddrSize(connection.type);
    record_ = {
        .entry = index,
        .flags = connection.flags,
        .identity = connection.identity,
        .serverNumber = connection.serverNumber,
        .broadcastWaiting = connection.broadcastWaiting,
        .maxPacketSize = connection.maxPacketSize,
        .lastAccess = TMTime() - TMSecondsUp() + lastAccess_,
        .receiveTimeoutMs = connection.receiveTimeoutMs,
        .baseRoundTripMs = connection.baseRoundTripMs,
        .requestsSent = connection.requestsSent,
        .repliesReceived = connection.repliesReceived,
        .requestBytes = connection.requestBytes,
        .replyBytes = connection.replyBytes,
        .moduleCount = connection.holders.moduleCount(),
        .modules = modules_.data(),
        .useCounts = useCounts_.data(),
        .expirationInterval = connection.expirationInterval,
        .type = connection.type,
        .addressLength = addressLength,
        .address = address_.data(),
        .localAddressLength = connection.readLocalAddress(localAddress_) ? addressLength : 0,
        .localAddress = localAddress_.data(),
        .watchdogAddressLength = 0,
        .watchdogAddress = nullptr,
        .broadcastAddressLength = 0,
        .broadcastAddress = nullptr,
    };
  }

  bool withinTable_;
  bool inUse_;
  ConnInfoRecord record_{};
  uint32_t expirationSeconds_ = 0;
  uint32_t lastAccess_ = 0;
  std::array<OVP_ModHandle_t*, 1 << kSlotBits> modules_;
  std::array<uint32_t, 1 << kSlotBits> useCounts_;
  std::array<uint8_t, ADDRESS_SIZE_PORT_IPV6> address_;
  std::array<uint8_t, ADDRESS_SIZE_PORT_IPV6> localAddress_{};
};

void displayHeader(bool commaSeparated) {
  traceConnection("DS module handle is %08x.", traceWord(DSModuleHandle()));
  if (commaSeparated) {
    traceConnection(",Table,Conn,,,,Task,BCast,Max,Exp,Idle,Last");
    traceConnection(
        ",Entry,Number,Network Address Data,Flags,Conn ID,Count,Waiting,Packet,Int,Time,Access "
        "Time");
  } else {
    traceConnection(
        "Table  Conn                                                    Task  BCast   Max    Exp "
        "Idle   Last\r\n"
        " Entry Number Network Address Data           Flags    Conn ID  Count Waiting Packet Int "
        "Time : Access Time");
  }
}

void displayConnection(const Snapshot& entry, bool commaSeparated) {
  const ConnInfoRecord& info = entry.record();
  const auto line = [&](const char* format, auto... transportName) {
    traceConnection(format, info.entry, info.serverNumber, transportName..., entry.address(),
                    info.flags, info.identity, info.moduleCount, info.broadcastWaiting,
                    info.maxPacketSize, entry.expirationMinutes(),
                    TMSecondsUp() - entry.lastAccessSecondsUp(), entry.lastAccessSecondsUp());
  };
  if (commaSeparated) {
    line(",%6d,%6d,%s:%*.*a,%08x,%08x,%5d,%7d,%6d,%3d,%d,%d", AddrTypeStr(info.type));
    return;
  }
  line("%6d %6d %*.*a %08x %08x %5d %7d %6d %3d %d %d");
  for (uint32_t task = 0; task < info.moduleCount; ++task) {
    traceConnection("               Task %d, id %08x", task, traceWord(info.modules[task]));
  }
}

void displayStatistics(const ConnTableInfo& table, uint32_t active) {
  traceConnection("Outbound connection table statistics ...");
  traceConnection(" Connections:  Total   : %5u  Active    : %5d  Idle: %5d  Maximum  : %5d",
                  table.tableSize, active, table.tableSize - active, table.maximum);
  traceConnection("     Sockets:  Current : %5d", table.openSockets);
  traceConnection("Conn History:  Refused : %5d  Recycled  : %5d  Average recycle time: %5d",
                  table.refused, table.recycled, table.averageRecycleIdle);

  std::array<TransportType, kTransportCount + 1> types;
  uint32_t count = 0;
  if (NCGetTransportTypes(size32(types), &count, types.data()) != 0) return;
  for (const TransportType type : std::span{types}.first(count)) {
    traceConnection("%s: Max Open: %5d  Total Open: %5d  Total Sockets: %5d", AddrTypeStr(type),
                    NCGetTransportParm(type, PARM_MAX_CONNECTIONS),
                    NCGetTransportParm(type, PARM_OPEN_CONNECTIONS),
                    NCGetTransportParm(type, PARM_OPEN_SOCKETS));
  }
}

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t NCConnTableInfo(ConnTableInfo* info) {
  const SocketCounters counters = socketCounters();
  const Lock lock{NCConnSem};
  *info = {
      .tableSize = static_cast<uint32_t>(tableSize()),
      .openConnections = counters.openConnections,
      .openSockets = counters.openSockets,
      .reserved = 0,
      .recycled = counters.recycled,
      .refused = counters.refused,
      .averageRecycleIdle = counters.averageRecycleIdle,
      .nextExpiryCheck = nextExpiryCheck,
      .maximum = kNoConnectionLimit,
  };
  return 0;
}

int32_t NCConnectionInfoToCB(ConnInfoCallback callback, void* user, int32_t first) {
  for (int32_t index = std::max(first, 0);; ++index) {
    const Snapshot entry{index};
    if (!entry.withinTable()) return 0;
    if (entry.inUse()) VTX_TRY(callback(&entry.record(), user));
  }
}

int32_t NCDisplayConnTable(bool commaSeparated) {
  if (!eventWanted(EVENT_CONN_TRACE)) return 0;
  displayHeader(commaSeparated);

  ConnTableInfo table{};
  NCConnTableInfo(&table);
  uint32_t active = 0;
  for (int32_t index = 0; index < static_cast<int32_t>(table.tableSize); ++index) {
    if (const Snapshot entry{index}; entry.inUse()) {
      displayConnection(entry, commaSeparated);
      ++active;
    } else {
      traceConnection(commaSeparated ? ",%6d,IDLE" : "%6d  IDLE", index);
    }
  }
  displayStatistics(table, active);
  return 0;
}
