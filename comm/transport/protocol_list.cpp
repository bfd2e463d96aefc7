/*
 * Decides which transports are in use and how they rank, storing both in the parameter table
 * rather than in a list of its own. NCRefreshProtocolList writes the entries and the other
 * functions read them, all under NCMiscSem, so startTransportParameters must have run first.
 */
#include "comm/transport/protocol_list.h"

#include "comm/transport/address_types.h"
#include "comm/transport/parameters.h"
#include "config/parameters.h"
#include "dsutil/output.h"

namespace vtx {
namespace {

constexpr TransportType kPreferenceOrder[] = {TRANSPORT_TCP, TRANSPORT_UDP, TRANSPORT_TCP6,
                                              TRANSPORT_UDP6};

// Written only while the layer starts.
constinit bool useUDP = false;

}  // namespace

void startProtocolList() {
  useUDP = param::kUseUdp.read().value_or(false);
  NCRefreshProtocolList();
}

}  // namespace vtx

using namespace vtx;

int32_t NCRefreshProtocolList() {
  // Held across all the writes, so no other thread sees the moment when every priority is off.
  const Lock lock{NCMiscSem};
  NCSetTransportParm(TRANSPORT_ALL, PARM_PRIORITY, kTransportOff);
  int32_t rank = 0;
  for (const TransportType type : kPreferenceOrder) {
    // Skipped types use up no rank: without UDP, TCP gets 0 and TCP6 gets 1; with it, TCP6 gets 2.
    if (!isStream(type) && !useUDP) continue;
    NCSetTransportParm(type, PARM_ENABLED, 1);
    NCSetTransportParm(type, PARM_PRIORITY, rank++);
  }
  return 0;
}

int32_t NCGetTransportTypes(uint32_t room, uint32_t* count, TransportType* types) {
  *count = 0;
  if (room == 0) return DSMakeError(ERR_INSUFFICIENT_BUFFER);

  const Lock lock{NCMiscSem};
  for (TransportType type = 0; type < kTransportCount; ++type) {
    if (!ProtocolSupported(type, nullptr)) continue;
    // One slot always stays unused. With two enabled types, room 3 succeeds, while room 2 writes
    // one type and fails.
    if (*count + 1 == room) return DSMakeError(ERR_INSUFFICIENT_BUFFER);
    types[(*count)++] = type;
  }
  return 0;
}

bool ProtocolSupported(TransportType type, bool* known) {
  const Lock lock{NCMiscSem};
  const bool isKnown = NCGetTransportParm(type, PARM_KNOWN) != 0;
  setIfWanted(known, isKnown);
  return isKnown && NCGetTransportParm(type, PARM_ENABLED) != 0;
}

int32_t TransportPriority(TransportType type) {
  // The range check matters because NCGetTransportParm gives 0 for an unknown type, and 0 is the
  // best rank.
  return type < kTransportCount ? NCGetTransportParm(type, PARM_PRIORITY) : kTransportOff;
}
