#include "dclient/core/resolve/walk.h"

#include <algorithm>

#include "dclient/core/context/properties.h"
#include "dclient/core/resolve/address_list.h"
#include "dclient/core/resolve/address_sources.h"
#include "dclient/core/resolve/connection_tries.h"
#include "dclient/core/resolve/resolve_request.h"
#include "dclient/core/server/connect.h"
#include "dsutil/names/dn_string.h"
#include "dsutil/names/espec.h"

namespace vtx {
namespace {

constexpr std::array kErrorsOfOneServer{
    ERR_TRANSPORT_FAILURE,     ERR_NO_REFERRALS,        ERR_DS_LOCKED,
    ERR_INCONSISTENT_DATABASE, ERR_DIFFERENT_TREE,      ERR_ALL_REFERRALS_FAILED,
    ERR_UNKNOWN_REQUEST,       ERR_INVALID_CONN_HANDLE, ERR_CLOSING_DATABASE,
};

// After these no other address is worth a try.
bool endsTries(int32_t error) {
  return error == ERR_CANNOT_GO_REMOTE || error == ERR_INSUFFICIENT_MEMORY;
}

// The result of a whole walk; none while it goes on.
using Outcome = std::optional<int32_t>;

Outcome outcomeOf(int32_t result) {
  return IsErrorToStopWalking(result) ? Outcome{result} : std::nullopt;
}

// Follows aliases and referrals, starting at the context's server.
class ReferralWalk {
 public:
  explicit ReferralWalk(WALKPACK& pack) : pack_(pack) {}

  int32_t run() {
    while (!arrived_) VTX_TRY(askServer());
    return 0;
  }

 private:
  // Aliases and referrals together.
  static constexpr uint32_t kMaxRedirections = 2 * VTX_MAX_RDN_COUNT;

  // Referrals count only when their depth is below that of the last, or is one of these two. Both
  // also say that no server outside the list can help.
  static constexpr uint32_t kDepthFollowedOnce = 0xFFFFFFFE;
  static constexpr uint32_t kDepthAlwaysFollowed = 0xFFFFFFFF;

  // How far referrals have led towards the present name.
  struct Descent {
    uint32_t lastDepth = VTX_MAX_RDN_COUNT;
    bool begun = false;
    bool usedOnceOnlyDepth = false;
  };

  int32_t askServer() {
    if (const int32_t error = RNCompatibilityReq(&pack_); error != 0)
      return descent_.begun && !IsErrorToStopWalking(error) ? moveToNextServer() : error;

    Reader reply = pack_.reply();
    const auto type = reply.value<ResolveReplyType>();
    VTX_TRY(reply.error());
    switch (type) {
      case ResolveReplyType::LocalEntry:
      case ResolveReplyType::EntryWithReplicas: arrived_ = true; return 0;
      case ResolveReplyType::Alias: return followAlias(reply);
      case ResolveReplyType::Referrals: VTX_TRY(takeReferrals(reply)); return moveToNextServer();
      default: return DSMakeError(ERR_REMOTE_FAILURE);
    }
  }

  int32_t countRedirection() {
    if (++redirections_ <= kMaxRedirections) return 0;
    traceResolve("Aborting resolve name request after %d referrals received, returning %d",
                 redirections_, ERR_SYSTEM_FAILURE);
    return DSMakeError(ERR_SYSTEM_FAILURE);
  }

  int32_t followAlias(Reader& reply) {
    if (!pack_.has(RESOLVE_FOLLOW_ALIASES)) return DSMakeError(ERR_NO_SUCH_ENTRY);
    VTX_TRY(countRedirection());
    readDNString(reply, nullptr, {pack_.laterName.units(), VTX_MAX_DN_LENGTH + 1});
    VTX_TRY(reply.error());

    pack_.aimAt(especOfName(pack_.laterName.units()));
    pack_.marks |= MARK_FOLLOWED_ALIAS;
    pack_.tried.reset();
    descent_ = {};
    return 0;
  }

  int32_t takeReferrals(Reader& reply) {
    VTX_TRY(countRedirection());
    const uint32_t depth = reply.u32();
    const uint32_t count = reply.u32();
    VTX_TRY(reply.error());

    if (depth == kDepthFollowedOnce || depth == kDepthAlwaysFollowed) {
      pack_.mayUseOtherServers = false;
      if (depth == kDepthFollowedOnce && descent_.usedOnceOnlyDepth) return 0;
    } else if (depth >= descent_.lastDepth) {
      traceResolve("Ignoring referrals to prevent resolve name loop");
      return 0;
    }
    return adoptReferrals(depth, count, reply.rest());
  }

  int32_t adoptReferrals(uint32_t depth, uint32_t count, ByteView received) {
    // The next request overwrites the reply.
    Buffer referrals;
    VTX_TRY(referrals.assign(received));
    AddressList addresses;
    VTX_TRY(addresses.parse(count, referrals, AddressList::Order::ByCost));
    if (addresses.records().empty()) {
      traceResolve("Ignoring empty referral list");
      return 0;
    }

    referrals_ = std::move(referrals);
    addresses_ = std::move(addresses);
    untried_ = addresses_.records();
    descent_.lastDepth = depth;
    descent_.begun = true;
    if (depth == kDepthFollowedOnce) descent_.usedOnceOnlyDepth = true;
    traceResolve("Starting to process %d received addresses:", size32(untried_));
    TraceAddressList(TAG_RSLV, size32(untried_), untried_.data());
    return 0;
  }

  int32_t moveToNextServer() {
    for (uint32_t tries = 1; !untried_.empty(); ++tries) {
      traceResolve("(1)Trying to connect. tries = %d", tries);
      const int32_t result = TryConnection(&pack_, untried_.data());
      untried_ = untried_.subspan(1);
      if (result == 0) return 0;
      traceResolve("TryConnection returning %d", result);
      if (endsTries(result)) return result;
    }
    return DSMakeError(ERR_ALL_REFERRALS_FAILED);
  }

  WALKPACK& pack_;
  bool arrived_ = false;
  uint32_t redirections_ = 0;
  Descent descent_;
  Buffer referrals_;
  AddressList addresses_;  // points into referrals_
  std::span<NCADDRESS> untried_;
};

// Starts a walk from each server that the sources of addresses know, until one gets anywhere.
class ServerSearch {
 public:
  explicit ServerSearch(WALKPACK& pack) : pack_(pack) {}

  int32_t run() {
    if (!mayGoOn()) return DSMakeError(ERR_ALL_REFERRALS_FAILED);
    VTX_TRY(buffer_.allocate(kBufferSize));

    bool foundAny = false;
    for (const Source& source : kSources) {
      if (!mayGoOn()) break;
      VTX_TRY(fetch(source));
      if (source.knowsTree) foundAny = !addresses_.empty();
      if (const Outcome outcome = walkFromEach()) return *outcome;
    }
    return DSMakeError(foundAny ? ERR_ALL_REFERRALS_FAILED : ERR_NO_REFERRALS);
  }

 private:
  struct Source {
    const char* name;
    int32_t (*get)(WALKPACK* pack, uint32_t bufferSize, uint32_t* count, void* buffer);
    bool mayFail;
    bool knowsTree;  // the last such source to be asked decides how a fruitless search ends
  };

  static constexpr uint32_t kBufferSize = 16384;
  static constexpr std::array<Source, 3> kSources{{
      {.name = "cache", .get = getOpenAddresses},
      {.name = "psuedo server",
       .get = getLastReferralAddresses,
       .mayFail = true,
       .knowsTree = true},
      {.name = "service discovery", .get = DCGetStartingAddresses, .knowsTree = true},
  }};

  bool mayGoOn() const {
    return pack_.mayUseOtherServers ||
           hasAny(DCContextFlags(pack_.context), CTX_ALL_ADDRESS_SOURCES);
  }

  int32_t fetch(const Source& source) {
    uint32_t count = 0;
    const int32_t result = source.get(&pack_, buffer_.size(), &count, buffer_.data());
    if (result != 0) count = 0;
    traceResolve("Getting name service addresses from %s, %E.", source.name, result);
    traceResolve("      --> %d addresses retrieved.", count);

    addresses_ = {reinterpret_cast<NCADDRESS*>(buffer_.data()), count};
    DCAdjustCostsAndSort(count, addresses_.data());
    TraceAddressList(TAG_RSLV, count, addresses_.data());
    return source.mayFail ? 0 : result;
  }

  Outcome walkFromEach() {
    uint32_t tries = 0;
    for (const NCADDRESS& address : addresses_) {
      traceResolve("(2)Trying to connect. tries = %d", ++tries);
      const int32_t result = TryConnection(&pack_, &address);
      if (endsTries(result)) return result;
      if (result != 0) continue;
      if (const Outcome outcome = outcomeOf(DCWalkTreeFromConnection(&pack_))) return outcome;
    }
    return std::nullopt;
  }

  WALKPACK& pack_;
  Buffer buffer_;
  std::span<NCADDRESS> addresses_;  // in buffer_
};

void connectToHint(const WALKPACK& pack) {
  if (pack.hint == nullptr) return;
  if (const int32_t error = DCConnectToReferral(pack.context, 0, pack.hint); error != 0)
    trace(TAG_RSLV, TraceLevel::Warning, "Connection to hinted DN failed, error %e", error);
}

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t DCWalkTree(WALKPACK* pack) {
  if (pack->has(kNoWalkFlags)) return DSMakeError(ERR_INVALID_PARAMETER);
  if (findContext(pack->context) == nullptr) return DSMakeError(ERR_INVALID_CONTEXT);

  connectToHint(*pack);
  if (pack->connection() != VTX_NO_HANDLE ||
      hasAny(DCContextFlags(pack->context), CTX_LOCAL_ONLY)) {
    traceResolve("Starting to walk from initial connection");
    if (const Outcome outcome = outcomeOf(DCWalkTreeFromConnection(pack))) return *outcome;
  }
  return ServerSearch{*pack}.run();
}

int32_t DCWalkTreeFromConnection(WALKPACK* pack) {
  if (hasAny(DCContextFlags(pack->context), CTX_SERVER_WALKS | CTX_RESOLVE_AT_SERVER)) {
    pack->resolveFlags |= RESOLVE_SERVER_WALKS;
    return RNCompatibilityReq(pack);
  }
  pack->resolveFlags &= ~RESOLVE_SERVER_WALKS;
  const int32_t result = ReferralWalk{*pack}.run();
  // To the caller it would say that the fault is theirs.
  return result == ERR_INVALID_REQUEST ? DSMakeError(ERR_SYSTEM_FAILURE) : result;
}

int32_t IsErrorToStopWalking(int32_t error) {
  return std::find(kErrorsOfOneServer.begin(), kErrorsOfOneServer.end(), error) ==
         kErrorsOfOneServer.end();
}
