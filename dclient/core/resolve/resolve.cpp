/*
 * Resolves names to an entry ID on a server, or to the addresses of the servers that hold the
 * entry. Requests with one of kNameToIDFlags ask the present server alone, through
 * DCNameToIDWithPack; the others walk the tree with a WALKPACK, whose last reply is then read
 * here. After a walk, chooseReplica settles on a server, while DCGetAddressesOfEntry copies the
 * addresses out and moves no further. The two cache hooks surround the walk: one may prepare the
 * pack before it, the other hears afterwards that a hint did not suffice.
 */
#include "dclient/core/resolve/resolve.h"

#include "comm/transport/address_buffer.h"
#include "dclient/core/context/properties.h"
#include "dclient/core/messages/request.h"
#include "dclient/core/names/caller_strings.h"
#include "dclient/core/names/tuned_names.h"
#include "dclient/core/resolve/address_list.h"
#include "dclient/core/resolve/replica_choice.h"
#include "dclient/core/resolve/resolve_request.h"
#include "dclient/core/resolve/walk.h"
#include "dsutil/names/espec.h"
#include "dsutil/names/parse.h"
#include "dsutil/output.h"

// Both hooks are null until DCSetRNCache is called, and walkWithCache tests each by itself, so
// either may be installed without the other.
constinit UseRNCacheHook UseRNCache = nullptr;
constinit VerifyRNCacheHook VerifyRNCache = nullptr;

namespace vtx {
namespace {

constexpr uint32_t kWalkBufferSize = 4096;
constexpr uint32_t kAddressRoomStep = 8192;

constexpr uint32_t kSparseChoices = RESOLVE_WRITABLE_OR_SPARSE | RESOLVE_READABLE_OR_SPARSE;
constexpr uint32_t kReplicaChoices =
    RESOLVE_READABLE | RESOLVE_WRITABLE | RESOLVE_MASTER | kSparseChoices;
constexpr uint32_t kValidNameToIDFlags = kNameToIDFlags | kSparseChoices | RESOLVE_FOLLOW_ALIASES |
                                         RESOLVE_NOT_LOCAL | RESOLVE_ID_OPTION_1 |
                                         RESOLVE_ID_OPTION_2;

// Unless the context asks for them, sparse replicas will not do.
uint32_t flagsToSend(ContextHandle context, uint32_t flags) {
  if (!hasAny(flags, kSparseChoices) ||
      hasAny(DCContextFlags(context), CTX_KEEP_RESOLVE_FLAGS | CTX_LOCAL_ONLY))
    return flags;
  // RESOLVE_READABLE_OR_SPARSE becomes RESOLVE_READABLE. If both sparse flags are set, the
  // writable one decides and the result is RESOLVE_WRITABLE.
  return (flags & ~kSparseChoices) |
         (hasAny(flags, RESOLVE_WRITABLE_OR_SPARSE) ? RESOLVE_WRITABLE : RESOLVE_READABLE);
}

int32_t standardize(ContextHandle context, const void* name, AnyDN& full) {
  if (name == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  return DCStandardizeDN(context, name, 0, full.units());
}

// The specifier points into both `name` and `parts`.
int32_t especOf(const AnyDN& name, AnyDN& parts, ESpec& entry) {
  // The type found decides the case, so the function's result is not needed. `parts` is filled
  // only for a full tuned name.
  uint32_t tunedType = TUNED_PLAIN;
  IsTunedName(name.data(), &tunedType);
  switch (tunedType) {
    case TUNED_PLAIN: entry = especOfName(name.units()); return 0;
    case TUNED_PARTIAL: entry = {.type = ESPEC_TUNED, .tuned = {.name = name.units()}}; return 0;
    case TUNED_FULL: return FullToESpec(name.data(), &entry, size32(parts), parts.data());
    default: return DSMakeError(ERR_NOT_IMPLEMENTED);
  }
}

int32_t walkWithCache(WALKPACK& pack, const ESpec& entry, bool useCache) {
  const ContextHandle context = pack.context;
  // The hook gets the pack and may move its context, so contexts that are local only or whose host
  // disconnects go without it, as do referral specifiers.
  useCache = useCache && entry.type != ESPEC_REFERRAL &&
             !hasAny(DCContextFlagSet(context, CTX_SET_EXTENDED), CTXE_NO_RESOLVE_CACHE) &&
             !hasAny(DCContextFlags(context), CTX_HOST_DISCONNECTS | CTX_LOCAL_ONLY);
  uint32_t cachedID = VTX_NO_ID;
  if (useCache && UseRNCache != nullptr)
    UseRNCache(context, pack.constraint, &entry, &pack, &cachedID);

  VTX_TRY(DCResolveWithConstraintAndWP(context, pack.constraint, &entry, &pack));
  // Both bits together mean that a hint was reached and that another address was tried after it,
  // so what was cached for this entry did not lead to the end. A failed walk has returned before
  // this.
  if (cachedID != VTX_NO_ID && VerifyRNCache != nullptr &&
      hasAll(pack.progress, PROGRESS_AT_HINT | PROGRESS_TRIED_ADDRESS))
    VerifyRNCache(context, cachedID, entry.type);
  return 0;
}

int32_t resolveByWalk(ContextHandle context, const DCResolverConstraint& constraint,
                      const ESpec* entry, bool useCache) {
  Owned<WALKPACK> pack;
  VTX_TRY(DCInitWalkPack(context, &constraint, entry, kWalkBufferSize, OutPointer{pack}));
  pack->resolveFlags |= RESOLVE_REPLICA_REFERRALS;
  return walkWithCache(*pack, *entry, useCache);
}

// Leaves the number of RDNs that do not exist as the context's entry ID, where the reply tells it.
int32_t reportMissingEntry(const WALKPACK& pack, const ESpec* entry, ReplyStart reply) {
  // An alias reply tells no number, so the context's entry ID is left alone.
  if (reply.type == ResolveReplyType::Alias) return ERR_NO_SUCH_ENTRY;
  if (reply.type != ResolveReplyType::PartlyResolved) return DSMakeError(ERR_REMOTE_FAILURE);

  // An offset lies in the name that was sent last.
  if (hasAny(pack.marks, MARK_FOLLOWED_ALIAS)) entry = &pack.entry;
  // After a sent specifier the word is already the count of missing RDNs. Otherwise it is an
  // offset to be converted, and ERR_NO_SUCH_ENTRY is the result that says the conversion worked;
  // on any other the entry ID stays as it was.
  uint32_t missing = reply.word;
  if (pack.sentSpecifier ||
      ResolvedOffsetToLeftoverCount(entry, reply.word, &missing) == ERR_NO_SUCH_ENTRY)
    DCSetContextEntryID(pack.context, missing);
  return ERR_NO_SUCH_ENTRY;
}

// The addresses and the info word of the reply that ended a walk with `result`.
int32_t readAddresses(const WALKPACK& pack, int32_t result, AddressList& addresses,
                      uint32_t& info) {
  Reader reply = pack.reply();
  const auto [type, word] = readReplyStart(reply);
  uint32_t referralCount = 1;
  if (result == ERR_NO_SUCH_ENTRY) {
    if (!reply.ok() || type != ResolveReplyType::PartlyResolved)
      return DSMakeError(ERR_REMOTE_FAILURE);
    // The word is stored as it came; unlike in reportMissingEntry, an offset is not turned into a
    // count.
    DCSetContextEntryID(pack.context, word);
    return result;
  }
  // Such a reply carries a single referral without a count before it, hence the 1 that
  // `referralCount` starts with.
  if (type == ResolveReplyType::LocalEntry) {
    info = ADDRESSES_OF_ONE_SERVER;
  } else if (type == ResolveReplyType::EntryWithReplicas) {
    info = word;
    // The word skipped is the entry ID, which DCResolveWithConstraintAndWP reads at the same
    // place.
    referralCount = reply.skip(sizeof(uint32_t)).u32();
  } else {
    reply.fail();
  }
  VTX_TRY(reply.errorAs(ERR_REMOTE_FAILURE));
  // The records point into the pack's reply, so the pack must live for as long as `addresses` is
  // read.
  return addresses.parse(referralCount, reply.rest(), AddressList::Order::ByCost);
}

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t DCResolveName(ContextHandle context, uint32_t flags, const void* name) {
  AnyDN full;
  VTX_TRY(standardize(context, name, full));
  // `entry` will point into `full` and `parts`, so both must stay in scope until the resolve has
  // returned.
  AnyDN parts;
  ESpec entry;
  VTX_TRY(especOf(full, parts, entry));
  const DCResolverConstraint constraint{.type = CONSTRAINT_PLAIN,
                                        .flags = flagsToSend(context, flags)};
  return DCResolveWithConstraint(context, &constraint, &entry, 1);
}

int32_t DCResolveWithConstraint(ContextHandle context, const DCResolverConstraint* constraint,
                                const ESpec* entry, uint32_t useCache) {
  if (constraint == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  traceResolve("Begin-> DCResolveWithConstraint context = %08x", context);
  // One of these flags is enough to leave out the walk and the cache; `useCache` then has no
  // effect.
  if (hasAny(constraint->flags, kNameToIDFlags)) {
    const int32_t result = DCNameToIDWithConstraint(context, constraint, entry);
    traceResolve("End-> DCResolveWithConstraint context = %08x, DCNameToIDWithConstraint %e",
                 context, result);
    return result;
  }
  const int32_t result = resolveByWalk(context, *constraint, entry, useCache != 0);
  traceResolve("End---> DCResolveWithConstraint err = %d", result);
  return result;
}

int32_t DCResolveWithConstraintAndWP(ContextHandle /*context*/,
                                     const DCResolverConstraint* constraint, const ESpec* entry,
                                     WALKPACK* pack) {
  if (constraint->type > CONSTRAINT_CLASSES) return DSMakeError(ERR_INVALID_API_VERSION);
  // Set here as well, for callers that bring a pack of their own. Setting it twice changes
  // nothing.
  pack->resolveFlags |= RESOLVE_REPLICA_REFERRALS;
  const int32_t result = DCWalkTree(pack);
  // A walk that ends with ERR_NO_SUCH_ENTRY still has a reply, which tells how much of the name
  // exists, so only other errors leave here.
  if (result != ERR_NO_SUCH_ENTRY) VTX_TRY(result);

  Reader reply = pack->reply();
  const ReplyStart start = readReplyStart(reply);
  VTX_TRY(reply.errorAs(ERR_REMOTE_FAILURE));
  traceResolve("------> tag = %d", start.type);
  if (result == ERR_NO_SUCH_ENTRY) return reportMissingEntry(*pack, entry, start);

  const uint32_t entryID = reply.u32();
  const uint32_t referralCount = reply.u32();
  // One test after both reads is enough, because the reader remembers a failure. Neither number
  // may be used before it.
  if (!reply.ok() || start.type != ResolveReplyType::EntryWithReplicas)
    return DSMakeError(ERR_REMOTE_FAILURE);
  return chooseReplica(*pack, entryID, referralCount, reply.rest());
}

// Success is ERR_NO_SUCH_ENTRY, with the count filled in. A result of 0 means that the specifier
// has time stamps and no count can be given; `*count` is then VTX_NO_ID, as after other errors.
int32_t ResolvedOffsetToLeftoverCount(const ESpec* entry, uint32_t offset, uint32_t* count) {
  *count = VTX_NO_ID;
  ESpecName text{};
  const TIMESTAMP* timeStamps = nullptr;
  VTX_TRY(SetResolvableEspecData(entry, &text.name, &text.delimiters, &timeStamps));
  if (timeStamps != nullptr) return 0;
  PARSEDDN parsed;
  VTX_TRY(ParseDN(text.name, text.delimiters, &parsed));

  uint32_t existing = 0;
  // VTX_NO_ID stands for no RDN found at all, so every one of them counts as missing.
  if (offset != VTX_NO_ID) {
    // The leading dot is not sent.
    if (Notation{parsed.delims}.sameDelimiters(DotDelims)) ++offset;
    while (existing < parsed.count && parsed.rdn[existing].start != offset) ++existing;
    // The index of the matching RDN becomes the number that exist: if the offset is the start of
    // rdn[1] in a name of four, `existing` goes from 1 to 2 and two are left over. An offset at
    // which no RDN starts is an invalid response.
    if (existing++ == parsed.count) return DSMakeError(ERR_INVALID_RESPONSE);
  }
  *count = parsed.count - existing;
  return DSMakeError(ERR_NO_SUCH_ENTRY);
}

int32_t DCNameToID(ContextHandle context, uint32_t flags, const void* name) {
  AnyDN full;
  VTX_TRY(standardize(context, name, full));
  const DCResolverConstraint constraint{.type = CONSTRAINT_PLAIN, .flags = flags};
  // The name is taken as a plain one, without the look for tuned names that DCResolveName makes.
  const ESpec entry = especOfName(full.units());
  return DCNameToIDWithConstraint(context, &constraint, &entry);
}

int32_t DCNameToIDWithConstraint(ContextHandle context, const DCResolverConstraint* constraint,
                                 const ESpec* entry) {
  // Flags of 0 are refused as well as unknown ones, so a caller must say what it asks for.
  if (constraint == nullptr || constraint->flags == 0 ||
      hasAny(constraint->flags, ~kValidNameToIDFlags))
    return DSMakeError(ERR_INVALID_PARAMETER);
  Owned<WALKPACK> pack;
  VTX_TRY(DCInitWalkPack(context, constraint, entry, kNameToIDBufferSize, OutPointer{pack}));
  return DCNameToIDWithPack(pack.get());
}

int32_t DCNameToIDWithPack(WALKPACK* pack) {
  VTX_TRY(RNCompatibilityReq(pack));
  Reader reply = pack->reply();
  const auto [type, entryID] = readReplyStart(reply);
  VTX_TRY(reply.errorAs(ERR_REMOTE_FAILURE));

  // Without RESOLVE_NOT_LOCAL only an entry held by the server itself will do. tryReplicas depends
  // on this to tell whether a replica is usable.
  if (!pack->has(RESOLVE_NOT_LOCAL)) {
    if (type != ResolveReplyType::LocalEntry) return DSMakeError(ERR_REMOTE_FAILURE);
    return DCSetContextEntryID(pack->context, entryID);
  }
  if (type != ResolveReplyType::RemoteEntry) return DSMakeError(ERR_REQUEST_NOT_SUPPORTED);
  VTX_TRY(DCSetContextEntryID(pack->context, entryID));
  // An error although the ID was found and is set in the context: it tells the caller that the
  // entry is not on this server.
  return DSMakeError(ERR_ENTRY_NOT_LOCAL);
}

int32_t DCGetAddressesOfEntry(ContextHandle context, const DCResolverConstraint* constraint,
                              const ESpec* entry, uint32_t bufferSize, void* buffer,
                              uint32_t* count, NCADDRESS** addresses, uint32_t* info) {
  // `*count` is cleared before the first check and so is valid after any error; `*addresses` and
  // `*info` are written only on success.
  setIfWanted(count, 0);
  if (constraint == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  if (hasAny(constraint->flags, kNoWalkFlags)) return DSMakeError(ERR_INVALID_REQUEST);

  Owned<WALKPACK> pack;
  VTX_TRY(DCInitWalkPack(context, constraint, entry, std::max(bufferSize, kWalkBufferSize),
                         OutPointer{pack}));
  if (!pack->has(RESOLVE_SERVER_REFERRAL)) pack->resolveFlags |= RESOLVE_REPLICA_REFERRALS;
  const int32_t result = DCWalkTree(pack.get());
  if (result != ERR_NO_SUCH_ENTRY) VTX_TRY(result);
  AddressList found;
  uint32_t infoWord = 0;
  VTX_TRY(readAddresses(*pack, result, found, infoWord));

  // A null buffer gives no room, whatever `bufferSize` says. If there are addresses, the call
  // still returns 0, with ADDRESSES_INCOMPLETE in the info word.
  AddressBuffer packed{byteSpan(buffer, buffer == nullptr ? 0 : bufferSize)};
  // The addresses come cheapest first, so those get the room first. One that does not fit is
  // passed over, and a shorter one after it may still be added.
  for (const NCADDRESS& address : found.records())
    infoWord |= bitsIf(!packed.add(addressOf(address), address.tag), ADDRESSES_INCOMPLETE);
  for (NCADDRESS& record : packed.records()) record.reserved = 0;
  setIfWanted(count, packed.count());
  setIfWanted(addresses, packed.records().data());
  setIfWanted(info, infoWord);
  return 0;
}

void DCSetRNCache(UseRNCacheHook use, VerifyRNCacheHook verify) {
  UseRNCache = use;
  VerifyRNCache = verify;
}

uint32_t CleanNameFlags(uint32_t flags) {
  constexpr uint32_t kAsksForBoth = RESOLVE_ENTRY_ID_2 | RESOLVE_NO_WALK_OPTION;
  // RESOLVE_ID_OPTION_2 wins over the flags that ask for both, which would otherwise decide the
  // next test.
  if (hasAny(flags, RESOLVE_ID_OPTION_2)) flags &= ~(kAsksForBoth | RESOLVE_ID_OPTION_1);

  // Must come before the test for RESOLVE_ENTRY_ID, whose mask would drop these flags.
  if (hasAny(flags, kAsksForBoth))
    return (flags & RESOLVE_ID_OPTION_1) | kNameToIDFlags | RESOLVE_FOLLOW_ALIASES;
  if (hasAny(flags, RESOLVE_ENTRY_ID))
    return flags &
           (RESOLVE_ENTRY_ID | RESOLVE_FOLLOW_ALIASES | RESOLVE_ID_OPTION_1 | RESOLVE_ID_OPTION_2);

  if (hasAny(flags, RESOLVE_REPLICA_REFERRALS)) flags &= ~RESOLVE_SERVER_REFERRAL;
  // From here on the flags are for a walk, which needs some choice of replica. Of the plain
  // choices the least demanding stays: RESOLVE_WRITABLE with RESOLVE_MASTER becomes
  // RESOLVE_WRITABLE, and RESOLVE_READABLE removes both.
  if (!hasAny(flags, kReplicaChoices)) flags |= RESOLVE_READABLE;
  if (hasAny(flags, RESOLVE_READABLE)) return flags & ~(RESOLVE_WRITABLE | RESOLVE_MASTER);
  if (hasAny(flags, RESOLVE_WRITABLE)) return flags & ~RESOLVE_MASTER;
  return hasAny(flags, RESOLVE_READABLE_OR_SPARSE) ? flags & ~RESOLVE_WRITABLE_OR_SPARSE : flags;
}

int32_t vtx::findReadableReplicas(ContextHandle context, const ESpec& entry, Buffer& room,
                                  std::span<NCADDRESS>& addresses) {
  const DCResolverConstraint constraint{.type = CONSTRAINT_PLAIN, .flags = RESOLVE_READABLE};
  // Each round repeats the whole walk with 8192 bytes more: 8192, 16384, 24576 and so on up to
  // kMaxGrownSize.
  for (uint32_t size = kAddressRoomStep; size <= kMaxGrownSize; size += kAddressRoomStep) {
    VTX_TRY(room.allocate(size));
    uint32_t count = 0;
    NCADDRESS* first = nullptr;
    uint32_t info = 0;
    VTX_TRY(DCGetAddressesOfEntry(context, &constraint, &entry, size, room.data(), &count, &first,
                                  &info));
    // The span points into `room`, which the caller must keep. When even the largest size is too
    // small, it holds the addresses that did fit, along with the error.
    addresses = {first, count};
    if (!hasAny(info, ADDRESSES_INCOMPLETE)) return 0;
  }
  return DSMakeError(ERR_INSUFFICIENT_BUFFER);
}
