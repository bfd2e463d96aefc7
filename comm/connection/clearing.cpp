#include "comm/connection/clearing.h"

#include "comm/connection/connection_trace.h"
#include "comm/connection/pool.h"
#include "comm/connection/table.h"
#include "comm/identity/departing_module.h"
#include "comm/identity/identity_table.h"
#include "comm/transport/bad_address_cache.h"
#include "comm/transport/local_referral.h"

namespace vtx {
namespace {

// Of the last NCCheckFork; 0 before the first.
constinit std::atomic<pid_t> knownProcess{0};

ConnHandle findHandleOf(const OVP_ModHandle_t* module) {
  const Lock lock{NCConnSem};
  for (int32_t index = tableSize() - 1; index >= 0; --index) {
    const CONNECTION* connection = connectionAt(index);
    if (connection == nullptr) continue;
    const int32_t slot = connection->holders.find(module);
    if (connection->holders.uses(slot) != 0) return makeHandle(index, slot);
  }
  return VTX_NO_HANDLE;
}

bool couldBecomeBad(TransportType type, uint32_t length, const void* address) {
  return address != nullptr && lengthFitsType(type, length) &&
         !NCIsAddrInLocalReferral(type, length, address) && NCBadAddressCacheEnabled() &&
         !NCAddressIsInBAC(type, length, address);
}

template <class Affected>
void breakConnections(Affected affected) {
  sweepConnections([&](CONNECTION& connection) {
    if (!affected(connection)) return false;
    if (!connection.holders.held() && connection.has(CONN_UNUSABLE)) return true;
    connection.markBroken();
    return false;
  });
}

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t NCEndOfModuleNotification(OVP_ModHandle_t* module) {
  closeIdentitiesOf(module);
  _NCEndofModuleNotification(module);
  return 0;
}

int32_t _NCEndofModuleNotification(OVP_ModHandle_t* module) {
  uint32_t released = 0;
  for (ConnHandle handle; (handle = findHandleOf(module)) != VTX_NO_HANDLE; ++released) {
    NCDisconnect(handle, kNoIdentity, false);
  }
  traceLeftOpen(module, released, "Module (%x) %s unloaded with %d connections open",
                "Module %x unloaded with %d connections open");
  return 0;
}

void NCClearConnectionsOfIdentity(int32_t identity) {
  if (identity == kNoIdentity) return;
  sweepConnections([&](CONNECTION& connection) {
    if (connection.has(CONN_UNUSABLE) || connection.identity != identity) return false;
    connection.identity = kNoIdentity;
    connection.flags |= CONN_UNUSABLE | CONN_IDENTITY_WITHDRAWN;
    return !connection.holders.held();
  });
}

int32_t NCClearAddressConns(TransportType type, uint32_t length, const void* address) {
  if (!couldBecomeBad(type, length, address)) return 0;
  breakConnections([&](const CONNECTION& connection) {
    return SameAddress(connection.type, connection.addressBytes.data(), type, address);
  });
  return 0;
}

int32_t NCAddConnAddressToBAC(CONNECTION* connection) {
  const auto [type, bytes] = connection->address();
  if (connection->isLocalOnly() || !couldBecomeBad(type, size32(bytes), bytes.data())) return 0;

  // First, so that a connection that fails while it is being ended does not start this again.
  NCAddAddrToBAC(type, size32(bytes), bytes.data());
  breakConnections([&](const CONNECTION& other) {
    return &other != connection && other.leadsTo(connection->server);
  });
  return 0;
}

void NCClearOutgoingConnections(bool keepLocal) {
  forEachConnection([&](CONNECTION& connection) {
    if (!keepLocal || !connection.has(CONN_LOCAL)) connection.flags |= CONN_UNUSABLE;
  });
}

void CheckForLocalShortCut(int32_t serverNumber) {
  uint32_t cleared = 0;
  uint32_t watchdogs = 0;
  forEachConnection([&](CONNECTION& connection) {
    if (!connection.has(CONN_LOCAL) || connection.has(CONN_UNUSABLE)) return;
    if (connection.serverNumber != serverNumber) return;
    connection.markBroken();
    watchdogs += connection.watchdogsMissed.exchange(0);
    ++cleared;
  });
  if (cleared == 0) return;
  traceConnection("Cleared %d outgoing connections to local server connection %u. (%d)", cleared,
                  serverNumber, watchdogs);
}

int32_t NCCheckFork() {
  const Lock lock{NCConnSem};
  const pid_t process = getpid();
  const pid_t previous = knownProcess.exchange(process);
  if (previous == 0 || previous == process) return 0;
  forEachConnection([](CONNECTION& connection) {
    trace(TAG_VCLN, "Process forked, tearing down connection %d\n", connection.serverNumber);
    connection.markBroken();
  });
  return 1;
}
