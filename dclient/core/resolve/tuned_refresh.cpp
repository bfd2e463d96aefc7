#include "dclient/core/resolve/tuned_refresh.h"

#include "dclient/core/messages/request.h"
#include "dclient/core/names/tuned_names.h"
#include "dclient/core/resolve/resolve_request.h"
#include "dclient/core/server/entry_info.h"
#include "dclient/core/server/ping.h"
#include "dsutil/names/delimiters.h"
#include "dsutil/output.h"
#include "dsutil/text/unicode_string.h"

namespace vtx {
namespace {

// The ID by which a server says that there is no such entry.
constexpr uint32_t kMissingEntryID = 0xFF000013;

// Where a tuned name has its count of RDNs.
constexpr size_t kCountOffset = 2 * sizeof(uint16_t);

// The values of an entry's ENTRY_NUMBER_7 with which the server's name for it replaces ours.
bool supersedes(uint32_t state) {
  return state == REPLICA_SUBORDINATE_REFERENCE || state > REPLICA_SPARSE_READ_ONLY;
}

// Else what an earlier name left behind would seem to continue this one.
bool isWholeName(ByteView name) {
  if (name.empty() || name.size() > VTX_TUNED_NAME_SIZE) return false;
  Reader start{name};
  return start.u16() == kTunedMarker ? tunedNameSize(name) != kMalformedName : start.ok();
}

// The server has just answered for all but the last `unknownCount` RDNs.
int32_t adoptServerName(WALKPACK& pack, uint32_t unknownCount) {
  Reader reply = pack.reply();
  const auto [type, entryID] = readReplyStart(reply);
  if (!reply.ok() || type != ResolveReplyType::LocalEntry) return DSMakeError(ERR_REMOTE_FAILURE);
  if (entryID == kMissingEntryID) return DSMakeError(ERR_NO_SUCH_ENTRY);

  uint32_t state = 0;
  VTX_TRY(GetTunedDN(&pack, entryID, &state));
  if (!supersedes(state)) return 0;
  VTX_TRY(MergeTunes(unknownCount, pack.name, pack.workName.data(), pack.laterName.data()));
  pack.name = pack.laterName.units();
  return 0;
}

}  // namespace

int32_t takeTreeOffName(WALKPACK& pack) {
  VTX_TRY(FullToPartialTune(pack.name, pack.workName.data(), pack.treeName.data()));
  return RNCheckSameTree(&pack);
}

}  // namespace vtx

using namespace vtx;

int32_t RefreshTuneThisConn(WALKPACK* pack) {
  VTX_TRY(takeTreeOffName(*pack));
  AnyDN& partial = pack->workName;
  const auto count = load<uint32_t>(&partial[kCountOffset]);
  if (count == 0) return 0;

  for (uint32_t known = count; known > 0; --known) {
    store(&partial[kCountOffset], known);
    if (DCResolveNameReq(kResolveByName, RESOLVE_ENTRY_ID, pack, partial.data()) == 0)
      return adoptServerName(*pack, count - known);
  }
  return DSMakeError(ERR_ALL_REFERRALS_FAILED);
}

int32_t GetTunedDN(WALKPACK* pack, uint32_t entryID, uint32_t* state) {
  Request request{pack->context, Verb::ReadObjectInfo, ByteSpan{pack->buffer}};
  pack->replyLength = 0;
  VTX_TRY(askForTunedFields(request, ENTRY_NUMBER_7 | ENTRY_DN, entryID));

  Reader reply = request.reply();
  setIfWanted(state, reply.u32());
  const ByteView name = reply.data();
  if (!reply.ok() || !isWholeName(name)) return DSMakeError(ERR_REMOTE_FAILURE);
  copyBytes(pack->workName.data(), name);
  return 0;
}

int32_t RNCheckSameTree(WALKPACK* pack) {
  if (pack->treeName[0] == 0) return 0;
  const char16_t* serverTree = nullptr;
  VTX_TRY(serverTreeName(pack->context, serverTree));
  const char16_t escape = Notation{DotDelims}.escape();
  return sameName(pack->treeName.data(), serverTree, escape, escape)
             ? 0
             : DSMakeError(ERR_DIFFERENT_TREE);
}
