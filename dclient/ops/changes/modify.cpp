#include "dclient/ops/changes/modify.h"

#include <algorithm>

#include "dclient/core/names/caller_strings.h"
#include "dclient/core/server/ping.h"
#include "dclient/ops/changes/chunked_request.h"
#include "dsutil/host/hooks.h"
#include "dsutil/names/special_names.h"
#include "dsutil/text/unicode_string.h"
#include "dsutil/trace/trace.h"
#include "platform/ovp/clock.h"

using namespace vtx;

namespace {

constexpr uint32_t kNewestVersion = 2;
constexpr uint32_t kUnchunkedVersion = 0;
constexpr uint32_t kFirstBuildThatChangesClasses = 800;

constexpr uint32_t kFewChanges = 20;
constexpr uint32_t kLargeSize = 64512;

constexpr int32_t kShortSkulkDelay = 4;
constexpr uint32_t kMaxRetries = 20;
constexpr uint32_t kRetryPauseMs = 100;

int32_t checkServerTakes(ContextHandle context, std::span<const DCVALUE> changes) {
  uint32_t build = 0;
  VTX_TRY(DCGetContextCompatInfo(context, nullptr, &build));
  const auto changesClass = [&](const DCVALUE& change) {
    std::array<char16_t, VTX_MAX_SCHEMA_NAME_LENGTH + 1> name;
    return DCCUniFromContext(context, change.attribute, sizeof name, name.data()) == 0 &&
           sameName(name.data(), utnObjectClass);
  };
  const bool refused =
      build < kFirstBuildThatChangesClasses && std::ranges::any_of(changes, changesClass);
  return refused ? DSMakeError(ERR_INCOMPATIBLE_DS_VERSION) : 0;
}

// A host whose replicas synchronise slowly may ask for patience with a server that is behind.
bool worthRetrying(int32_t result) {
  return result == ERR_TIME_NOT_SYNCHRONIZED && GetSkulkDelay() > kShortSkulkDelay &&
         GetRetryModify() != 0;
}

int32_t sendNextPatiently(ChunkedRequest& request, const ChunkedRequest::Header& header,
                          ChangeList& changes) {
  int32_t result = request.sendNext(header, changes);
  uint32_t retries = 0;
  while (retries < kMaxRetries && worthRetrying(result)) {
    ++retries;
    trace(TAG_VCLN, TraceLevel::Detail,
          "DCModifyEntry: Sleeping for 100 ms since last request failed with -659. "
          "GetSkulkDelay()=%d, GetRetryModify()=%d, retryIter=%d, err=%E",
          GetSkulkDelay(), GetRetryModify(), retries, result);
    OVP_Sleep(kRetryPauseMs);
    result = request.sendNext(header, changes);
  }
  if (retries > 0) {
    trace(TAG_VCLN, TraceLevel::Detail,
          "DCModifyEntry: Completed retrying. "
          "GetSkulkDelay()=%d, GetRetryModify()=%d, retryIter=%d, err=%E",
          GetSkulkDelay(), GetRetryModify(), retries, result);
  }
  return result;
}

}  // namespace

int32_t DCModifyEntry(ContextHandle context, uint32_t count, const DCVALUE* changes) {
  if (changes == nullptr && count != 0) return DSMakeError(ERR_INVALID_PARAMETER);
  VTX_TRY(checkServerTakes(context, {changes, count}));

  ChunkedRequest request{context, Verb::ModifyEntry,
                         count > kFewChanges ? kLargeSize : ChunkedRequest::kSmallSize,
                         ERR_INSUFFICIENT_BUFFER};
  const auto sendAll = [&](uint32_t version) {
    const ChunkedRequest::Header header{.version = version, .flags = modifyFlags(context)};
    ChangeList unsent = ChangeList::ofChanges(count, changes);
    while (!request.done()) VTX_TRY(sendNextPatiently(request, header, unsent));
    return 0;
  };
  const int32_t result = sendAll(kNewestVersion);
  return result == ERR_INVALID_API_VERSION && !request.begun() ? sendAll(kUnchunkedVersion)
                                                               : result;
}
