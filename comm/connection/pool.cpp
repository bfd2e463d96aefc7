/*
 * Hands out handles to pooled connections and takes them back. NCConnect() and
 * NCAllocLocalOnlyConn() turn their arguments into a Claim and a pair of callbacks, and obtain()
 * runs these: a search of the table, or failing that a new connection, and then grant(), which
 * registers the module as a holder. A handle combines the table index with the module's slot.
 * NCDisconnect() gives the hold up and leaves an idle connection in the table when it is worth
 * reusing. The table lock NCConnSem guards the search and the grant, but is released while a
 * connection is opened.
 */
#include "comm/connection/pool.h"

#include "comm/connection/connection_trace.h"
#include "comm/connection/host_hooks.h"
#include "comm/connection/idle_traffic.h"
#include "comm/connection/lifecycle.h"
#include "comm/connection/table.h"
#include "comm/transport/bad_address_cache.h"
#include "comm/transport/local_referral.h"
#include "comm/transport/protocol_list.h"

namespace vtx {
namespace {

constexpr int32_t kNoEntry = -1;
// In a table larger than this, a private connection is not kept for reuse.
constexpr int32_t kCrowdedTable = 2000;

// Who asks for a connection, and for what kind.
struct Claim {
  OVP_ModHandle_t* module;
  uint32_t flags;
  int32_t identity;

  bool wants(uint32_t anyOf) const { return hasAny(flags, anyOf); }

  // Confidentiality includes integrity.
  uint32_t gssLevel() const {
    return (flags & CONN_GSS_LEVEL) | bitsIf(wants(CONN_GSS_CONFIDENTIALITY), CONN_GSS_INTEGRITY);
  }

  // Granting the claim would give the connection its first identity.
  bool wouldBind(const CONNECTION& connection) const {
    return identity != kNoIdentity && connection.identity == kNoIdentity;
  }
};

bool mayServe(const CONNECTION& connection, const Claim& claim) {
  if (connection.has(CONN_UNUSABLE)) return false;
  // Both must agree on these two marks: a local claim gets no remote connection, nor a remote
  // claim a local one.
  if (hasAny(connection.flags ^ claim.flags, CONN_LOCAL | CONN_HOST_TCB)) return false;
  if (connection.has(CONN_LOCAL) && connection.serverNumber == 0) return false;
  // An unbound connection suits any identity, but a bound one suits only its own, so a claim
  // without an identity cannot have it.
  if (connection.identity != kNoIdentity && connection.identity != claim.identity) return false;
  // Once nobody holds it, even a private connection may serve again, and grant() clears the old
  // mark. While it is held, neither side may want privacy, and binding is out because it would put
  // an identity on the present holders.
  return !connection.holders.held() || !(connection.has(CONN_PRIVATE) ||
                                         claim.wants(CONN_PRIVATE) || claim.wouldBind(connection));
}

// False while an exchange is in progress, and when the server has gone meanwhile.
bool isReady(CONNECTION& connection, int32_t index) {
  if (connection.isLocalOnly()) return true;
  // Only tried, since the caller has the table lock: waiting here for another thread's exchange
  // would stall everybody who needs the table.
  const TryLock idle{connection.lock};
  if (!idle) return false;
  if (isSocketUsable(connection)) return true;
  traceConnection("IsSocketUsable: marking connection %d, sConnNum: %d as broken %*.*a ", index,
                  connection.serverNumber, connection.address());
  connection.markBroken();
  return false;
}

// An idle connection that has a GSS level can change to another.
bool adoptGssLevel(CONNECTION& connection, uint32_t wanted) {
  if (wanted == 0 || !connection.has(CONN_AUTHENTICATED) || connection.has(CONN_LOCAL)) return true;
  const uint32_t present = connection.flags & CONN_GSS_LEVEL;
  if (present == wanted) return true;
  // A connection without any level cannot gain one here, and a change under a present holder would
  // alter the protection it relies on.
  if (present == 0 || connection.holders.held()) return false;
  // With 01 present and 11 wanted the mask is 10, and flipping that bit leaves 11.
  connection.flags ^= present ^ wanted;
  return true;
}

// Without an address, any local connection will do. The first one that would have to be bound is
// kept in reserve, in case another has the identity already.
int32_t findReusableConnection(const Claim& claim, TransportType type, const void* address) {
  int32_t reserve = kNoEntry;
  for (int32_t index = 0; index < tableSize(); ++index) {
    CONNECTION* connection = connectionAt(index);
    if (connection == nullptr || !mayServe(*connection, claim)) continue;
    if (address != nullptr &&
        !SameAddress(connection->type, connection->addressBytes.data(), type, address)) {
      continue;
    }
    if (!isReady(*connection, index)) continue;
    if (reserve == kNoEntry && claim.wouldBind(*connection)) {
      reserve = index;
    } else if (adoptGssLevel(*connection, claim.gssLevel())) {
      return index;
    }
  }
  return reserve;
}

int32_t findLocalConnection(const Claim& claim, int32_t serverNumber) {
  int32_t reserve = kNoEntry;
  for (int32_t index = tableSize() - 1; index >= 0; --index) {
    CONNECTION* connection = connectionAt(index);
    if (connection == nullptr || connection->serverNumber != serverNumber) continue;
    if (!mayServe(*connection, claim) || !isReady(*connection, index)) continue;
    if (!claim.wouldBind(*connection)) return index;
    // Overwritten on the way down, so the lowest index that would need binding is what remains if
    // no entry has the identity already.
    reserve = index;
  }
  return reserve;
}

// Under the table lock. `marks` are the flags of the claim that the connection takes over.
int32_t grant(int32_t index, const Claim& claim, uint32_t marks, ConnHandle& handle) {
  CONNECTION& connection = *connectionAt(index);
  int32_t slot = kNoSlot;
  // First, because it can fail: the connection's marks and identity are then still untouched.
  VTX_TRY(connection.holders.acquire(claim.module, slot));
  // Left by an earlier holder, and set again below only if this claim is private as well.
  connection.flags &= ~CONN_PRIVATE;
  connection.flags |= claim.flags & marks;
  if (claim.identity != kNoIdentity) connection.identity = claim.identity;

  const LocalConnectionHook setTcb = connectionHooks.setTcb;
  if (claim.wants(CONN_HOST_TCB) && setTcb != nullptr) {
    connection.flags |= CONN_HOST_TCB;
    if (connection.has(CONN_LOCAL) && connection.serverNumber > 0) setTcb(connection.serverNumber);
  }
  handle = makeHandle(index, slot);
  return 0;
}

// Grants the claim on the entry that `find` gives under the table lock, or else on the connection
// that `open` makes without it.
template <class Find, class Open>
int32_t obtain(const Claim& claim, uint32_t marks, ConnHandle& handle, Find find, Open open) {
  // Declared outside the lock's scope, so that a connection the table refuses is dropped, with any
  // farewell to the server, after the lock is released.
  ConnectionRef fresh;
  {
    const Lock lock{NCConnSem};
    int32_t index = claim.wants(CONNECT_NEVER_REUSE) ? kNoEntry : find();
    if (index == kNoEntry) {
      {
        // Opening can wait for the network, and ConnStart() must not run under the table lock. The
        // search is not repeated afterwards, so two threads with the same claim may each open a
        // connection.
        const Unlocked unlocked{NCConnSem};
        VTX_TRY(open(fresh));
      }
      fresh->setExpirationInterval(0);
      VTX_TRY(insertConnection(*fresh, index));
    }
    VTX_TRY(grant(index, claim, marks, handle));
  }
  NCIncIdentityConnUseCount(claim.identity);
  return 0;
}

int32_t openTo(uint32_t flags, const AddressView& server, ConnectionRef& opened) {
  CONNECTION* connection = nullptr;
  VTX_TRY(ConnStart(flags, server.type, size32(server.bytes), server.bytes.data(), &connection));
  opened.reset(connection);
  return 0;
}

int32_t openToLocalServer(ConnectionRef& opened) {
  Owned<Referral> referral;
  VTX_TRY(NCGetLocalServerReferral(OutPointer{referral}));
  if (!referral) return DSMakeError(ERR_NO_REFERRALS);

  std::array<TransportType, kTransportCount> enabled;
  uint32_t count = 0;
  VTX_TRY(NCGetTransportTypes(size32(enabled), &count, enabled.data()));

  TransportType type = 0;
  uint32_t length = 0;
  const uint8_t* address = nullptr;
  VTX_TRY(WGetAddressFromReferral(referral.get(), count, enabled.data(), &type, &length, &address));
  return openTo(CONN_LOCAL, {type, {address, length}}, opened);
}

// A host may have made a transport known since the protocol list was built.
bool transportEnabled(TransportType type) {
  bool known = false;
  // `known` tells a transport that is merely not enabled in the list from one it has never heard
  // of; only the first is worth a rebuild and a second look.
  if (ProtocolSupported(type, &known)) return true;
  if (known) NCRefreshProtocolList();
  return ProtocolSupported(type, nullptr);
}

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t NCConnect(OVP_ModHandle_t* module, uint32_t flags, int32_t identity, TransportType type,
                  uint32_t length, const void* address, ConnHandle* handle) {
  *handle = VTX_NO_HANDLE;
  const bool knownBad = NCAddressIsInBAC(type, length, address);
  if (knownBad && !hasAny(flags, CONNECT_DESPITE_BAD_ADDRESS)) {
    return DSMakeError(ERR_TRANSPORT_FAILURE);
  }
  if (!transportEnabled(type) && address != nullptr) {
    traceConnection("do not support transport type %d", type);
    return DSMakeError(ERR_INVALID_TRANSPORT);
  }
  if (module == nullptr) return DSMakeError(ERR_INVALID_TASK);
  if (address != nullptr && !lengthFitsType(type, length))
    return DSMakeError(ERR_INVALID_TRANSPORT);

  // CONN_LOCAL in the claim keeps the search to local connections, so an address from the local
  // referral is not matched with a remote entry.
  const bool local = address == nullptr || NCIsAddrInLocalReferral(type, length, address);
  const Claim claim{module, flags | bitsIf(local, CONN_LOCAL), identity};
  const auto find = [&] { return findReusableConnection(claim, type, address); };
  const auto open = [&](ConnectionRef& opened) {
    if (address == nullptr) return openToLocalServer(opened);
    VTX_TRY(openTo(claim.flags, {type, byteView(address, length)}, opened));
    // Reached only when a new connection has been made, so the address has just proved good; reuse
    // of an old one leaves it on the list.
    return knownBad ? NCRemoveAddrFromBAC(type, length, address) : 0;
  };
  return obtain(claim, CONN_PRIVATE | CONN_HOST_MARKER, *handle, find, open);
}

int32_t NCAllocLocalOnlyConn(int32_t serverNumber, OVP_ModHandle_t* module, uint32_t flags,
                             int32_t identity, ConnHandle* handle) {
  *handle = VTX_NO_HANDLE;
  if (module == nullptr) return DSMakeError(ERR_INVALID_TASK);
  if (!hasAny(flags, CONN_LOCAL)) return DSMakeError(ERR_INVALID_REQUEST);

  const Claim claim{module, flags, identity};
  const auto find = [&] { return findLocalConnection(claim, serverNumber); };
  const auto open = [&](ConnectionRef& opened) {
    opened = newConnection();
    VTX_TRY(allocated(opened));
    opened->serverNumber = serverNumber;
    opened->flags = flags & (CONN_LOCAL | CONN_HOST_DISCONNECTS);
    return 0;
  };
  // CONN_HOST_DISCONNECTS is among the marks here, so a reused connection also reports its end to
  // the host.
  return obtain(claim, CONN_PRIVATE | CONN_HOST_MARKER | CONN_HOST_DISCONNECTS, *handle, find,
                open);
}

int32_t NCShareConnection(OVP_ModHandle_t* module, ConnHandle handle, ConnHandle* shared) {
  *shared = VTX_NO_HANDLE;
  if (module == nullptr) return DSMakeError(ERR_INVALID_TASK);
  return withConnection(handle, [&](CONNECTION& connection) {
    VTX_TRY(checkUsable(connection));
    // A private connection has a single user, the same rule by which mayServe() refuses one that
    // is held.
    if (connection.has(CONN_PRIVATE)) return DSMakeError(ERR_INVALID_CONN_HANDLE);
    int32_t slot = kNoSlot;
    VTX_TRY(connection.holders.acquire(module, slot));
    *shared = makeHandle(handleIndex(handle), slot);
    return 0;
  });
}

void NCDisconnect(ConnHandle handle, int32_t identity, bool endNow) {
  // Outlives the callback, so that the end of the connection, which may wait for the server's
  // answer, happens outside withConnection().
  ConnectionRef removed;
  withConnection(handle, [&](CONNECTION& connection) {
    connection.holders.release(handleSlot(handle));
    // An idle connection stays for the next claim. A private one does so only in a table of up to
    // 2000 entries: at 2001 it is removed.
    const bool worthKeeping = !endNow && !connection.has(CONN_UNUSABLE) &&
                              !connection.isLocalOnly() &&
                              !(connection.has(CONN_PRIVATE) && tableSize() > kCrowdedTable);
    if (!connection.holders.held() && !worthKeeping)
      removed = removeConnection(handleIndex(handle));
    return 0;
  });
  removed.reset();
  NCDecIdentityConnUseCount(identity);
}

int32_t NCSetConnectionForLogin(OVP_ModHandle_t* module, ConnHandle handle) {
  const auto refuse = [](int32_t error, const char* reason, auto value) {
    traceConnection(reason, value);
    return DSMakeError(error);
  };
  return withConnection(handle, [&](CONNECTION& connection) {
    const ModuleSlots& holders = connection.holders;
    if (holders.moduleCount() != 1) {
      return refuse(ERR_INVALID_CONN_HANDLE, "Cannot set connection for login taskCount = %d",
                    holders.moduleCount());
    }
    if (connection.identity != kNoIdentity) {
      return refuse(ERR_INVALID_CONN_HANDLE, "Cannot set connection for login idID = %d",
                    connection.identity);
    }
    // Exactly one module holds the connection at this point, so 0 uses means that the holder is
    // not the caller's module.
    const uint32_t uses = holders.uses(holders.find(module));
    if (uses == 0) {
      return refuse(ERR_INVALID_TASK,
                    "Cannot set connection for login taskID %08x not in module table",
                    traceWord(module));
    }
    if (uses != 1) {
      return refuse(ERR_INVALID_CONN_HANDLE, "Cannot set connection for task use count = %d", uses);
    }
    // From now on it can be neither shared nor claimed until it is idle; the next grant() clears
    // the mark.
    connection.flags |= CONN_PRIVATE;
    return 0;
  });
}
