#include "comm/connection/costs.h"

#include "comm/connection/table.h"
#include "comm/statistics/resolve_times.h"
#include "comm/transport/address_buffer.h"
#include "comm/transport/bad_address_cache.h"
#include "comm/transport/cost_file.h"
#include "comm/transport/protocol_list.h"

namespace vtx {
namespace {

constexpr uint32_t kCostPerPriority = 100'000;
constexpr uint32_t kAssumedResponseCost = 750;

// For what remains to be done before a request can go out.
constexpr uint32_t kAuthenticatedCost = 200;
constexpr uint32_t kConnectedCost = 400;
constexpr uint32_t kUnconnectedCost = 600;

// What an address costs however it is connected; kNoCost when its transport is off.
uint32_t routeCost(const AddressView& address) {
  const int32_t priority = TransportPriority(address.type);
  if (priority == kTransportOff) return kNoCost;
  const bool bad = NCAddressIsInBAC(address.type, size32(address.bytes), address.bytes.data());
  return static_cast<uint32_t>(priority) * kCostPerPriority + (bad ? kBadAddressCost : 0);
}

uint32_t readinessCost(const CONNECTION& connection) {
  const bool ready = connection.has(CONN_AUTHENTICATED) && !connection.has(CONN_PRIVATE);
  return ready ? kAuthenticatedCost : kConnectedCost;
}

uint32_t costOf(const AddressView& address, uint32_t route) {
  const uint32_t fixed = AddrForCost(address.type, address.bytes.data());
  uint32_t response = kAssumedResponseCost;

  const Lock lock{NCConnSem};
  for (int32_t index = 0; index < tableSize(); ++index) {
    const CONNECTION* connection = connectionAt(index);
    if (connection == nullptr || connection->has(CONN_UNUSABLE)) continue;
    if (connection->isLocalOnly() || connection->address() != address) continue;
    if (!connection->has(CONN_PRIVATE)) {
      return route + connection->adjustedCost() + readinessCost(*connection);
    }
    // It cannot be shared, but resolve times belong to the server.
    if (resolveCostingOn()) response = connection->adjustedCost();
  }
  return fixed != 0 ? fixed : route + response + kUnconnectedCost;
}

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t NCGetTransportCost(TransportType type, uint32_t length, const void* address,
                           int32_t* cost) {
  *cost = static_cast<int32_t>(kNoCost);
  if (!lengthFitsType(type, length)) return DSMakeError(ERR_INVALID_PARAMETER);
  const AddressView view{type, byteView(address, length)};
  const uint32_t route = routeCost(view);
  if (route != kNoCost) *cost = static_cast<int32_t>(costOf(view, route));
  return 0;
}

int32_t NCGetConnectedAddresses(uint32_t size, uint32_t* needed, uint32_t* count,
                                NCADDRESS* buffer) {
  AddressBuffer addresses{byteSpan(buffer, size)};
  forEachConnection([&](const CONNECTION& connection) {
    if (connection.has(CONN_UNUSABLE)) return;
    uint32_t cost = routeCost(connection.address());
    if (cost != kNoCost) cost += connection.responses.mean() + readinessCost(connection);
    addresses.add(connection.address(), cost);
  });
  *needed = addresses.bytesNeeded();
  *count = addresses.count();
  return 0;
}

ResolveTimes* NCGetResolveTimer(ConnHandle handle) {
  const ConnectionRef connection = pinConnection(handle);
  if (!connection) return nullptr;
  if (const TryLock idle{connection->lock}; idle && connection->resolveTimes == nullptr) {
    connection->resolveTimes = takeResolveTimes(connection->type, connection->addressBytes.data());
  }
  return connection->resolveTimes;
}

ResolveTimes* NCTimerStart(ConnHandle connection, uint32_t* slot, uint32_t* requestFlags) {
  ResolveTimes* record = NCGetResolveTimer(connection);
  return record != nullptr && startMeasurement(*record, *slot, *requestFlags) ? record : nullptr;
}
