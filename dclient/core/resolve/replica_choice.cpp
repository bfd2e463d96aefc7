/*
 * Decides on which server a resolve ends once its walk has found the entry. ReplicaChoice::run
 * first asks whether the present server will do, by its entry ID and, where the constraint asks
 * for it, its version. If not, tryReplicas goes through the entry's replicas from the cheapest on,
 * connecting to each and asking it for its own entry ID. A version that misses the constraint is
 * remembered on both paths, because it decides the final error.
 */
#include "dclient/core/resolve/replica_choice.h"

#include "comm/transport/address_buffer.h"
#include "dclient/core/context/connection.h"
#include "dclient/core/context/properties.h"
#include "dclient/core/resolve/address_list.h"
#include "dclient/core/resolve/connection_tries.h"
#include "dclient/core/resolve/resolve.h"
#include "dclient/core/resolve/resolve_request.h"
#include "dclient/core/server/ping.h"

namespace vtx {
namespace {

class ReplicaChoice {
 public:
  ReplicaChoice(WALKPACK& pack, uint32_t referralCount, ByteView referrals)
      : pack_(pack), referralCount_(referralCount), referrals_(referrals) {}

  int32_t run(uint32_t entryID) {
    bool mayStay = true;
    if (hasAny(DCContextFlags(pack_.context), CTX_RESOLVE_AT_SERVER))
      VTX_TRY(checkNamedFirst(mayStay));
    return mayStay && presentServerWillDo(entryID) ? DCSetContextEntryID(pack_.context, entryID)
                                                   : tryReplicas();
  }

 private:
  // A server that has walked for us gives the ID on the server that it names first.
  int32_t checkNamedFirst(bool& namedFirst) {
    // The address is read while the context is still on the server that walked; tryReplicas moves
    // it and uses this copy to skip that server.
    VTX_TRY(walker_.emplace().readFrom(pack_.connection()));
    // Kept in the order received, since it is the first address named that counts; a sort by cost
    // would lose it.
    VTX_TRY(addresses_.parse(referralCount_, referrals_, AddressList::Order::AsReceived));
    if (addresses_.records().empty()) return DSMakeError(ERR_NO_REFERRALS);
    namedFirst = isWalker(addresses_.records().front());
    return 0;
  }

  bool isWalker(const NCADDRESS& address) const {
    return walker_ && addressOf(address) == walker_->view();
  }

  bool presentServerWillDo(uint32_t entryID) {
    traceResolve("------> id = %.8X", entryID);
    // Without an ID the version is not looked at, so this cannot count as a missed version.
    return entryID != VTX_NO_ID && versionWillDo("------> Resolved to correct version",
                                                 "------> 1) Version not within constraint");
  }

  bool versionWillDo(const char* hitTrace, const char* missTrace) {
    if (!pack_.versionConstrained) return true;
    uint32_t version = 0;
    // A version that cannot be read rules the server out, but does not set `missedVersion_`.
    if (DCGetContextCompatInfo(pack_.context, nullptr, &version) != 0) return false;

    const bool within = VersionIsWithinConstraint(version, pack_.constraint);
    traceResolve(within ? hitTrace : missTrace);
    if (!within) missedVersion_ = true;
    return within;
  }

  int32_t tryReplicas() {
    // Replaces the flags of the walk: of the constraint's flags only RESOLVE_FOLLOW_ALIASES is
    // carried over.
    pack_.resolveFlags = (pack_.constraint->flags & RESOLVE_FOLLOW_ALIASES) | RESOLVE_ENTRY_ID;
    // `referrals_` points into this buffer, so it is kept alive here while the pack gets a new one
    // for its requests. The records in `addresses_` must not be read after this method returns.
    const Buffer holdsReferrals = std::move(pack_.buffer);
    VTX_TRY(pack_.allocateBuffer(kNameToIDBufferSize));
    traceResolve("------> refCount = %d", referralCount_);
    VTX_TRY(addresses_.parse(referralCount_, referrals_, AddressList::Order::ByCost));

    uint32_t tries = 0;
    for (const NCADDRESS& address : addresses_.records()) {
      traceResolve("(3)Trying to connect. tries = %d", ++tries);
      if (!isWalker(address) && replicaWillDo(address)) return 0;
    }
    // A server with the wrong version, the present one included, takes precedence over the other
    // two errors, even if no address was listed.
    if (missedVersion_) return DSMakeError(ERR_WRONG_DS_VERSION);
    return DSMakeError(tries > 0 ? ERR_ALL_REFERRALS_FAILED : ERR_NO_REFERRALS);
  }

  bool replicaWillDo(const NCADDRESS& address) {
    if (const int32_t error = TryConnection(&pack_, &address); error != 0) {
      traceResolve("------> TryConnection() err = %d", error);
      return false;
    }
    if (const int32_t error = DCNameToIDWithPack(&pack_); error != 0) {
      traceResolve("------> DCNameToIDWithPack() err = %d", error);
      return false;
    }
    // DCNameToIDWithPack has already set the context's entry ID, so a replica that passes here
    // needs nothing more.
    return versionWillDo("------> Found version in referrals",
                         "------> 2) Version not within constraint");
  }

  WALKPACK& pack_;
  const uint32_t referralCount_;
  const ByteView referrals_;
  AddressList addresses_;
  std::optional<PeerAddress> walker_;  // with CTX_RESOLVE_AT_SERVER
  bool missedVersion_ = false;
};

}  // namespace

int32_t chooseReplica(WALKPACK& pack, uint32_t entryID, uint32_t referralCount,
                      ByteView referrals) {
  return ReplicaChoice{pack, referralCount, referrals}.run(entryID);
}

}  // namespace vtx
