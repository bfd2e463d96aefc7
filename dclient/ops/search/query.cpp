#include "dclient/ops/search/query.h"

#include "dclient/auth/authenticate.h"
#include "dclient/core/context/properties.h"
#include "dclient/core/server/entry_info.h"
#include "dclient/ops/read/attributes.h"
#include "dsutil/output.h"

namespace vtx {
namespace {

constexpr FlagMapping kGeneralOptions[] = {
    {CTX_QUERY_OPTION_1, 0x40},     {CTX_ENTRY_OPTION, 0x100000},    {CTX_SEARCH_OPTION, 0x200000},
    {CTX_QUERY_OPTION_2, 0x400000}, {CTX_QUERY_OPTION_3, 0x1000400},
};
constexpr FlagMapping kExtendedOptions[] = {
    {CTXE_QUERY_OPTION_1, 0x4000},
    {CTXE_QUERY_OPTION_2, 0x2000},
};
constexpr FlagMapping kFilterOptions[] = {
    {SEARCH_SERVER_OPTION_1, 0x10000},   {SEARCH_FOLLOW_ALIASES, 0x40000},
    {SEARCH_SPARSE_REPLICAS, 0x80000},   {SEARCH_SERVER_OPTION_2, 0x800000},
    {SEARCH_SERVER_OPTION_3, 0x4000000},
};
constexpr uint32_t kAskForExtendedReplicas = 0x10;

// An entry has at least the information type and the count of its attributes.
constexpr size_t kMinEntrySize = 2 * sizeof(uint32_t);

}  // namespace

Query::Query(ContextHandle context, const DCSearchFilter* filter)
    : flags(nameFormFlags(context, kCommonNameForm) |
            mapFlags(DCContextFlags(context), kGeneralOptions) |
            mapFlags(DCContextFlagSet(context, CTX_SET_EXTENDED), kExtendedOptions)) {
  if (filter == nullptr) return;
  const uint32_t overruled =
      bitsIf(hasAny(filter->options, SEARCH_FULL_REPLICAS), SEARCH_SPARSE_REPLICAS);
  flags |= mapFlags(filter->options & ~overruled, kFilterOptions);
  scope = filter->scope;
  number = filter->number;
  mask = filter->mask;
  infoType = filter->infoType;
  if (filter->selection != nullptr) selection = *filter->selection;
}

void Query::offerExtendedReplicas() {
  replicas = replicaForm(selection.extendedReplicas);
  flags |= bitsIf(replicas == ReplicaForm::Extended, kAskForExtendedReplicas);
}

void Query::report(uint32_t* extendedReplicas, uint32_t* chosenMask,
                   uint32_t* chosenInfoType) const {
  setIfWanted(extendedReplicas, replicas == ReplicaForm::Extended);
  setIfWanted(chosenMask, mask);
  setIfWanted(chosenInfoType, infoType);
}

uint32_t readEntryCount(Reader& reply, const Query& query) {
  if (reply.u32() != query.infoType) reply.fail(ERR_REMOTE_FAILURE);
  return reply.skip(sizeof(uint32_t)).count(kMinEntrySize);
}

EntryOutcome deliverEntry(ContextHandle context, Reader& reply, const Query& query, ByteSpan area,
                          const Recipient& recipient) {
  ResultArea record{context, area};
  if (const int32_t error = getEntryInfo(reply.align(), query.mask, record); error != 0) {
    return {.decoding = error};
  }
  if (!reply.align().ok()) return {.decoding = reply.error()};
  if (recipient.onEntry != nullptr) {
    const int32_t result = recipient.onEntry(context, area.data(), recipient.user);
    if (result != 0) return {.entryCallback = result};
  }
  AttributeWalker walker{
      context, {query.infoType, query.replicas}, recipient.onValue, recipient.user};
  const int32_t result = walker.walk(reply, area);
  return reply.ok() ? EntryOutcome{.valueCallback = result} : EntryOutcome{.decoding = result};
}

int32_t authenticateIfIdentified(ContextHandle handle) {
  return withContext(handle, [&](const DContext& context) {
    return context.identity != VTX_NO_HANDLE ? DCAuthenticateConnection(handle) : 0;
  });
}

}  // namespace vtx
