#include "dclient/core/resolve/resolve_request.h"

#include <algorithm>

#include "comm/connection/costs.h"
#include "comm/statistics/resolve_times.h"
#include "comm/transport/address_types.h"
#include "comm/transport/protocol_list.h"
#include "dclient/core/messages/request.h"
#include "dclient/core/names/tuned_names.h"
#include "dclient/core/resolve/tuned_refresh.h"
#include "dsutil/names/dn_string.h"
#include "dsutil/names/espec.h"
#include "dsutil/output.h"

namespace vtx {
namespace {

// Such requests say nothing of how fast a server resolves.
constexpr uint32_t kUntimedFlags =
    RESOLVE_ENTRY_ID_2 | RESOLVE_SERVER_WALKS | RESOLVE_NO_WALK_OPTION | RESOLVE_ID_OPTION_1;

// The same in every request that has a specifier, and just before it.
constexpr std::array<uint32_t, 5> kSpecifierPreamble{6, 0, 0, 4, 0};

// An item of a server's statistics is a word with a tag in its top byte and a value below.
constexpr uint32_t kItemValueBits = 24;
constexpr uint32_t kWaitersTag = 2;
constexpr uint32_t kLockTimeTag = 3;
constexpr uint32_t kTagHasBytes = 0x80;  // the value counts bytes that follow

constexpr size_t kShortestReplyWithInfo = 3 * sizeof(uint32_t);

void readInfoItem(Reader& items, uint32_t* waiters, uint32_t* lockTime) {
  const uint32_t item = items.u32();
  const uint32_t tag = item >> kItemValueBits;
  const uint32_t value = item & ((1U << kItemValueBits) - 1);
  const bool verbose = items.ok() && NCGetARCValue(ARC_MODE) == ARC_MODE_VERBOSE;
  if (tag == kWaitersTag) {
    setIfWanted(waiters, value);
    if (verbose) trace(TAG_DEBUG, "%14CDS_INFO reply for updated wait of %d", value);
  } else if (tag == kLockTimeTag) {
    setIfWanted(lockTime, value);
    if (verbose) trace(TAG_DEBUG, "%14CDS_INFO reply for updated lockTime of %d", value);
  } else {
    if (hasAny(tag, kTagHasBytes)) items.skip(value);
    if (verbose) trace(TAG_DEBUG, "%14CUnknown DS_INFO reply tag %d", tag);
  }
}

int32_t lookUpTransports(WALKPACK& pack) {
  if (pack.transportCount != 0) return 0;
  // The last place always stays free.
  const int32_t result =
      NCGetTransportTypes(size32(pack.transports), &pack.transportCount, pack.transports.data());
  if (result != ERR_INSUFFICIENT_BUFFER) VTX_TRY(result);

  const auto usesIP = [](TransportType type) { return AddrTypeToAF(type) != AF_UNSPEC; };
  if (std::any_of(pack.transports.begin(), pack.transports.begin() + pack.transportCount, usesIP))
    pack.transports[pack.transportCount++] = TRANSPORT_DNS;
  return 0;
}

void putName(MessageWriter& request, const WALKPACK& pack, const char16_t* dn) {
  request.u32(0).record(
      [&](Writer& name) { writeDNString(name, nullptr, dn, pack.delimitersOf(dn)); });
}

void putSpecifier(MessageWriter& request, const WALKPACK& pack, uint32_t flags) {
  const DCResolverConstraint& constraint = *pack.constraint;
  request.u32(constraint.minimumVersion)
      .array({constraint.acceptedVersions, constraint.acceptedCount})
      .array({constraint.refusedVersions, constraint.refusedCount})
      .value(kSpecifierPreamble)
      .espec(hasAny(flags, kNameToIDFlags) ? pack.hintedEntry.value_or(pack.entry) : pack.entry);
}

void putTransports(MessageWriter& request, const WALKPACK& pack) {
  const DCResolverConstraint& constraint = *pack.constraint;
  const std::span forReferrals{pack.transports.data(), pack.transportCount};
  const bool chosen = constraint.type == CONSTRAINT_TRANSPORTS && constraint.transportCount != 0;
  request.align()
      .array(chosen ? std::span{constraint.transports, constraint.transportCount} : forReferrals)
      .array(forReferrals);
}

void putClasses(MessageWriter& request, const DCResolverConstraint& constraint) {
  const Placeholder classCount = request.placeholder();
  uint32_t count = 0;
  forEachClass(constraint, [&](const void* className, std::span<const void* const> attributes) {
    request.align().schemaName(className).align().u32(size32(attributes));
    for (const void* attribute : attributes) request.align().schemaName(attribute);
    ++count;
  });
  classCount.set(count);
}

// Null when the request is not timed.
ResolveTimes* startTiming(const WALKPACK& pack, uint32_t& slot, uint32_t& flags) {
  if (!resolveCostingOn() || hasAny(flags, kUntimedFlags)) return nullptr;
  const ConnHandle connection = pack.connection();
  return connection == VTX_NO_HANDLE ? nullptr : NCTimerStart(connection, &slot, &flags);
}

int32_t sendRequest(WALKPACK& pack, uint32_t version, uint32_t flags, const char16_t* dn) {
  pack.sentSpecifier = version >= kResolveBySpecifier;
  Request request{pack.context, Verb::ResolveName, ByteSpan{pack.buffer}};
  request.version(version).u32(flags);
  pack.sentSpecifier ? putSpecifier(request, pack, flags) : putName(request, pack, dn);
  putTransports(request, pack);
  if (version >= kResolveWithClasses) putClasses(request, *pack.constraint);

  const int32_t result = request.send();
  pack.replyLength = static_cast<uint32_t>(request.reply().remaining());
  return result;
}

bool asksForVersions(const DCResolverConstraint& constraint) {
  return constraint.minimumVersion != 0 || constraint.acceptedCount != 0 ||
         constraint.refusedCount != 0;
}

bool needsSpecifier(const WALKPACK& pack) {
  return pack.versionConstrained || pack.constraint->type == CONSTRAINT_CLASSES ||
         pack.hintedEntry.has_value() || pack.entry.type != ESPEC_NAME;
}

int32_t askBySpecifier(WALKPACK& pack) {
  const uint32_t version =
      pack.constraint->type == CONSTRAINT_CLASSES ? kResolveWithClasses : kResolveBySpecifier;
  pack.entry.type == ESPEC_NAME ? traceResolve("Resolving v%d, %U", version, pack.name)
                                : traceResolve("Resolving v%d, non-text", version);
  const int32_t result = DCResolveNameReq(version, pack.resolveFlags, &pack, nullptr);
  if (result != ERR_INVALID_API_VERSION || version == kResolveBySpecifier) return result;

  traceResolve("Server does not support Resolve Name Version 3, try version 2.");
  return DCResolveNameReq(kResolveBySpecifier, pack.resolveFlags, &pack, nullptr);
}

int32_t sendName(WALKPACK& pack, const void* dn) {
  return DCResolveNameReq(kResolveByName, pack.resolveFlags, &pack, dn);
}

// An older server walks only by text, so the text must first catch up with any renames.
int32_t askByRefreshedName(WALKPACK& pack) {
  VTX_TRY(RefreshTuneThisConn(&pack));
  VTX_TRY(TuneToStandardDN(pack.name, pack.workName.units()));
  traceResolve("Resolving refreshed tunedDN %U", pack.workName.units());
  return sendName(pack, pack.workName.data());
}

int32_t askForTunedID(WALKPACK& pack, uint32_t tunedType) {
  traceResolve("NameToID request for tuned DN");
  if (tunedType != TUNED_FULL) return sendName(pack, pack.name);

  VTX_TRY(takeTreeOffName(pack));
  traceResolve("Retrying NameToID request with partial tuned DN");
  return sendName(pack, pack.workName.data());
}

int32_t askByName(WALKPACK& pack) {
  if (uint32_t tunedType = 0; IsTunedName(pack.name, &tunedType))
    return pack.has(kNameToIDFlags) ? askForTunedID(pack, tunedType) : askByRefreshedName(pack);
  traceResolve("Resolving %U", pack.name);
  return sendName(pack, pack.name);
}

int32_t ask(WALKPACK& pack) {
  if (needsSpecifier(pack)) {
    const int32_t result = askBySpecifier(pack);
    const bool hasName = pack.entry.type == ESPEC_NAME || pack.entry.type == ESPEC_TUNED;
    if (result != ERR_INVALID_API_VERSION || !hasName) return result;
  }
  if (pack.entry.type == ESPEC_TUNED) {
    VTX_TRY(WPutESpecToOldTune(&pack.entry, nullptr, size32(pack.oldTunedName),
                               pack.oldTunedName.data()));
    pack.name = pack.oldTunedName.units();
  }
  return askByName(pack);
}

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t DCResolveNameReq(uint32_t version, uint32_t flags, WALKPACK* pack, const void* dn) {
  VTX_TRY(lookUpTransports(*pack));

  uint32_t slot = 0;
  ResolveTimes* times = startTiming(*pack, slot, flags);
  const int32_t result = sendRequest(*pack, version, flags, static_cast<const char16_t*>(dn));
  uint32_t waiters = 0;
  uint32_t lockTime = 0;
  const int32_t infoResult = ProcessDSInfo(pack, &waiters, &lockTime);
  if (times != nullptr) NCTimerEnd(slot, times, waiters, lockTime);
  return result != 0 ? result : infoResult;
}

int32_t RNCompatibilityReq(WALKPACK* pack) {
  pack->progress = 0;
  pack->versionConstrained = asksForVersions(*pack->constraint);
  const int32_t result = ask(*pack);
  if (result != 0) traceResolve("ResolveName Request %E.", result);
  return result;
}

int32_t ProcessDSInfo(WALKPACK* pack, uint32_t* waiters, uint32_t* lockTime) {
  Reader reply = pack->reply();
  if (reply.remaining() < kShortestReplyWithInfo ||
      reply.value<ResolveReplyType>() != ResolveReplyType::ServerInfo)
    return 0;

  Reader items{reply.data()};
  while (!items.atEnd()) readInfoItem(items, waiters, lockTime);
  VTX_TRY(reply.check(items.error()).errorAs(ERR_REMOTE_FAILURE));

  pack->replyLength = static_cast<uint32_t>(reply.remaining());
  std::memmove(pack->buffer.data(), reply.position(), pack->replyLength);
  return 0;
}

int32_t VersionIsWithinConstraint(uint32_t version, const DCResolverConstraint* constraint) {
  const auto isAmong = [&](const uint32_t* versions, uint32_t count) {
    return std::find(versions, versions + count, version) != versions + count;
  };
  if (isAmong(constraint->acceptedVersions, constraint->acceptedCount)) return 1;
  return version >= constraint->minimumVersion &&
         !isAmong(constraint->refusedVersions, constraint->refusedCount);
}
