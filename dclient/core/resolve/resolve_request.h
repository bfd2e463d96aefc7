// Asking the connected server to resolve a name, in whichever version of the request it knows.
#pragma once

#include "dclient/core/resolve/walk_pack.h"

// Sends one request and leaves the reply in the pack, whatever its completion code. Versions below
// 2 carry `dn`, which is a full or tuned name, and later ones the pack's specifier.
VTX_API int32_t DCResolveNameReq(uint32_t version, uint32_t flags, WALKPACK* pack, const void* dn);

// Asks for the pack's entry in the oldest version that says it all, and falls back from there.
VTX_API int32_t RNCompatibilityReq(WALKPACK* pack);

// Takes the server's statistics off the front of the pack's reply, if it has any. An output stays
// as it is unless the server told its value. ERR_REMOTE_FAILURE when they run past the reply's end.
VTX_API int32_t ProcessDSInfo(WALKPACK* pack, uint32_t* waiters, uint32_t* lockTime);

// 1 when a server of this version will do, else 0.
VTX_API int32_t VersionIsWithinConstraint(uint32_t version, const DCResolverConstraint* constraint);

namespace vtx {

// The versions of the request, by what each brought.
constexpr uint32_t kResolveByName = 1;
constexpr uint32_t kResolveBySpecifier = 2;
constexpr uint32_t kResolveWithClasses = 3;

// The first word of a reply, and what follows it.
enum class ResolveReplyType : uint32_t {
  PartlyResolved = 0,     // with ERR_NO_SUCH_ENTRY: an offset in the name, or a count of RDNs
  LocalEntry = 1,         // the entry ID, and where asked for the server's referral
  Alias = 3,              // its target
  Referrals = 4,          // a depth, a count and the referrals
  EntryWithReplicas = 6,  // an info word, the entry ID or VTX_NO_ID, a count and the referrals
  RemoteEntry = 7,        // the entry ID
  ServerInfo = 8,         // counted statistics, and then the reply proper
};

// A reply's type and the word after it, which every reply that ends a resolve has.
struct ReplyStart {
  ResolveReplyType type;
  uint32_t word;
};

// A reply that is too short leaves its error in the reader.
inline ReplyStart readReplyStart(Reader& reply) {
  return {reply.value<ResolveReplyType>(), reply.u32()};
}

}  // namespace vtx
