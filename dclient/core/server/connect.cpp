#include "dclient/core/server/connect.h"

#include "comm/connection/pool.h"
#include "comm/connection/properties.h"
#include "comm/discovery/dns/referral.h"
#include "comm/transport/local_referral.h"
#include "comm/transport/protocol_list.h"
#include "config/host/error_mapping.h"
#include "dclient/core/context/connection.h"
#include "dclient/core/context/pending.h"
#include "dclient/core/context/properties.h"
#include "dclient/core/context/table.h"
#include "dsutil/host/events.h"
#include "dsutil/memory/heap.h"
#include "dsutil/trace/trace.h"
#include "dsutil/wire/writer.h"

using namespace vtx;

namespace {

constexpr FlagMapping kPoolFlags[] = {
    {CTX_CONNECT_FRESH, CONNECT_NEVER_REUSE},
    {CTX_CONNECT_EVEN_IF_BAD, CONNECT_DESPITE_BAD_ADDRESS},
};

// Where to connect. Without address bytes it is the server in this process.
struct Target {
  TransportType type;
  uint32_t length;
  const void* bytes;

  AddressView view() const { return {type, byteView(bytes, length)}; }
};

void reportConnect(const Target& target, int32_t result) {
  if (target.bytes != nullptr) {
    trace(TAG_RSLV, TraceLevel::Detail, "Connect to %*.*a %E", target.type, target.length,
          target.bytes, result);
  }
  if (!eventWanted(EVENT_CONNECT_TO_ADDRESS)) return;

  const uint32_t dataSize = 2 * sizeof(uint32_t) + target.length;
  const uint32_t size = sizeof(EVInfo) + dataSize;
  void* record = size > target.length ? DMAllocPersist(size) : nullptr;
  if (record == nullptr) return;
  Writer writer{record, size};
  writer.value(EVInfo{result, EVENT_CONNECT_TO_ADDRESS, dataSize})
      .u32(target.type)
      .u32(target.length);
  target.bytes != nullptr ? writer.bytes(target.view().bytes) : writer.zeros(target.length);
  EVReportEventGiveInfo(static_cast<EVInfo*>(record));
}

// A connection that has broken leads nowhere.
int32_t leadsTo(ConnHandle connection, const Target& target, bool& same) {
  PeerAddress peer;
  const int32_t error = peer.readFrom(connection);
  if (error != 0) return error == ERR_TRANSPORT_FAILURE ? 0 : error;
  same = target.bytes != nullptr ? peer.view() == target.view()
                                 : hasAny(NCConnectionFlags(connection), CONN_LOCAL);
  return 0;
}

// Lets go of the connection, and of all that meant something only on its server unless the target
// is the same one.
int32_t leaveServer(ContextHandle handle, DContext& context, uint32_t flags, const Target& target) {
  const bool connected = context.connection != VTX_NO_HANDLE;
  const bool fresh = hasAny(flags, CTX_CONNECT_FRESH);
  bool same = false;
  if (connected && !fresh) VTX_TRY(leadsTo(context.connection, target, same));
  if (!same) {
    if (connected) DCCloseContextIteration(handle);
    context.server = {};
    context.entryID = VTX_NO_ID;
    context.iteration = {};
    context.stream = {};
  }
  context.flags[CTX_SET_GENERAL] &= ~CTX_LOCAL_SERVER;
  releaseConnection(context, fresh);
  return 0;
}

int32_t openConnection(DContext& context, uint32_t flags, const Target& target) {
  uint32_t wanted = mapFlags(flags, kPoolFlags) |
                    bitsIf(context.has(CTX_PRIVATE_CONNECTION), CONN_PRIVATE) |
                    bitsIf(context.hasSecurity(CTXS_HOST_TCB), CONN_HOST_TCB);
  int32_t identity = kNoIdentity;
  if (hasAny(flags, CTX_CONNECT_FOR_IDENTITY)) {
    VTX_TRY(identityIndex(context, identity));
    wanted |= requiredProtection(context);
  }

  ConnHandle connection = VTX_NO_HANDLE;
  // The trace and the event tell the system's own reason; the caller gets a directory error.
  const int32_t error = NCConnect(context.module, wanted, identity, target.type, target.length,
                                  target.bytes, &connection);
  reportConnect(target, error);
  VTX_TRY(asDirectoryError(error));
  context.connection = connection;
  context.countedIdentity = identity;
  context.flags[CTX_SET_GENERAL] |=
      bitsIf(hasAny(NCConnectionFlags(connection), CONN_LOCAL), CTX_LOCAL_SERVER);
  return 0;
}

int32_t connectDirectly(ContextHandle handle, uint32_t flags, const Target& target) {
  return withContext(handle, [&](DContext& context) {
    context.flags[CTX_SET_GENERAL] |= CTX_CRC;
    if (hasAny(context.flags[CTX_SET_GENERAL], CTX_LOCAL_ONLY | CTX_HOST_DISCONNECTS) &&
        !NCIsAddrInLocalReferral(target.type, target.length, target.bytes)) {
      return DSMakeError(ERR_CANNOT_GO_REMOTE);
    }
    VTX_TRY(leaveServer(handle, context, flags, target));
    return openConnection(context, flags, target);
  });
}

int32_t lookUp(const AddressView& name, Owned<Referral>& addresses) {
  return asDirectoryError(
      DNSNetRefToVTXReferral(size32(name.bytes), name.bytes.data(), OutPointer{addresses}));
}

bool holdsDNSName(const Referral* referral) {
  for (const AddressView& address : ReferralAddresses{referral}) {
    if (address.type == TRANSPORT_DNS) return true;
  }
  return false;
}

int32_t expandDNSNames(const Referral* referral, Owned<Referral>& expanded) {
  for (const AddressView& address : ReferralAddresses{referral}) {
    const uint32_t length = size32(address.bytes);
    if (address.type == TRANSPORT_DNS) {
      Owned<Referral> found;
      VTX_TRY(lookUp(address, found));
      VTX_TRY(AddReferralToReferral(OutPointer{expanded}, found.get()));
    } else if (AddressIsInReferral(address.type, length, address.bytes.data(), expanded.get()) ==
               0) {
      VTX_TRY(
          AddAddressToReferral(OutPointer{expanded}, address.type, length, address.bytes.data()));
    }
  }
  return 0;
}

int32_t connectToAny(ContextHandle handle, uint32_t flags, const Referral* referral) {
  const ReferralAddresses addresses{referral};
  int32_t error = ERR_INVALID_TRANSPORT;
  for (const bool streams : {true, false}) {
    for (const AddressView& address : addresses) {
      if ((address.type == TRANSPORT_TCP || address.type == TRANSPORT_TCP6) != streams) continue;
      error = connectTo(handle, flags, address);
      if (error == 0) return 0;
    }
  }
  return DSMakeError(addresses.count() > 1 ? ERR_ALL_REFERRALS_FAILED : error);
}

}  // namespace

int32_t DCConnectToAddress(ContextHandle handle, uint32_t flags, TransportType type,
                           uint32_t length, const void* address) {
  const Target target{type, length, address};
  Owned<Referral> referral;
  if (address == nullptr) {
    VTX_TRY(NCGetLocalServerReferral(OutPointer{referral}));
  } else if (type == TRANSPORT_DNS) {
    VTX_TRY(lookUp(target.view(), referral));
    if (ReferralAddresses{referral.get()}.count() == 0)
      return DSMakeError(ERR_ALL_REFERRALS_FAILED);
  }
  return referral ? DCConnectToReferral(handle, flags, referral.get())
                  : connectDirectly(handle, flags, target);
}

int32_t DCConnectToReferral(ContextHandle handle, uint32_t flags, const Referral* referral) {
  if (referral == nullptr) return DCConnectToAddress(handle, flags, 0, 0, nullptr);
  VTX_TRY(DCValidateContext(handle));
  Owned<Referral> expanded;
  const bool useExpanded =
      holdsDNSName(referral) && expandDNSNames(referral, expanded) == 0 && expanded;
  return connectToAny(handle, flags, useExpanded ? expanded.get() : referral);
}

int32_t DCTransportTypes(uint32_t room, uint32_t* count, TransportType* types) {
  return NCGetTransportTypes(room, count, types);
}
