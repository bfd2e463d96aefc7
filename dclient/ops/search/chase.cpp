#include "dclient/ops/search/chase.h"

#include <optional>

#include "dclient/core/context/properties.h"
#include "dclient/core/resolve/resolve.h"
#include "dclient/ops/search/continuation.h"
#include "dclient/ops/search/partition_search.h"
#include "dclient/ops/search/query.h"
#include "dclient/ops/search/referral_list.h"
#include "dclient/ops/search/traced_name.h"
#include "dsutil/trace/trace.h"

using namespace vtx;

namespace {

constexpr uint32_t kChaseVersion = 4;

constexpr uint32_t kSparseChoices = RESOLVE_WRITABLE_OR_SPARSE | RESOLVE_READABLE_OR_SPARSE;
constexpr uint32_t kReplicaChoices =
    RESOLVE_READABLE | RESOLVE_WRITABLE | RESOLVE_MASTER | kSparseChoices;

template <class... Arguments>
void note(const char* format, Arguments... arguments) {
  trace(TAG_AREQ, TraceLevel::Detail, format, arguments...);
}

// The flags with which to resolve further partitions. Only the server in this process may answer
// from a sparse replica, and the filter's options are made to say which it is.
uint32_t chooseReplicas(ContextHandle context, DCSearchFilter& filter) {
  uint32_t flags = filter.resolveFlags |
                   bitsIf(hasAny(filter.options, SEARCH_FOLLOW_ALIASES), RESOLVE_FOLLOW_ALIASES);
  const bool sparse = hasAny(flags, kSparseChoices);
  if (sparse && hasAny(DCContextFlags(context), CTX_LOCAL_ONLY)) {
    filter.options |= SEARCH_SPARSE_REPLICAS;
    return flags;
  }
  filter.options |= SEARCH_FULL_REPLICAS;
  if (sparse) {
    flags |= hasAny(flags, RESOLVE_WRITABLE_OR_SPARSE) ? RESOLVE_WRITABLE : RESOLVE_READABLE;
    flags &= ~kSparseChoices;
  }
  return flags | bitsIf(!hasAny(flags, kReplicaChoices), RESOLVE_READABLE);
}

class Chase {
 public:
  Chase(ContextHandle context, DCSearchFilter* filter, uint32_t size, const Recipient& recipient,
        DCPartitionCallback onPartition)
      : context_(context), size_(size), recipient_(recipient), onPartition_(onPartition) {
    if (filter == nullptr) return;
    resolveFlags_ = chooseReplicas(context, *filter);
    filter_ = *filter;
  }
  Chase(const Chase&) = delete;
  Chase& operator=(const Chase&) = delete;
  ~Chase() {
    FreeReferralList(pending_);
    FreeReferralList(visited_);
  }

  int32_t run() {
    VTX_TRY(resume());
    do {
      visit();
    } while (current_ && handOverError_ == 0);

    if (tracing()) {
      note("SearchToCB: err %E err2 %E err3 %E, referrals processed from global list %u", result_,
           listError_, handOverError_, countReferrals(context_, visited_));
    }
    if (continued_ && result_ == ERR_INSUFFICIENT_BUFFER) VTX_TRY(place_.leaveIn(context_));
    for (const int32_t error : {result_, listError_, handOverError_}) VTX_TRY(error);
    return skippedEntries_ ? DSMakeError(ERR_INSUFFICIENT_BUFFER) : 0;
  }

 private:
  int32_t resume() {
    if (hasAny(DCContextFlags(context_), CTX_CONTINUED_SEARCH)) VTX_TRY(place_.takeFrom(context_));
    continued_ = place_.block != nullptr;
    note(continued_ && place_.iteration != VTX_NO_ITERATION
             ? "SearchToCB: Got an old iterationinfo, hIter = %d , iterData = %d\n"
             : "SearchToCB: No old iterationinfo, hIter = %d, iterData = %d\n",
         place_.iteration, traceWord(place_.block.get()));
    return 0;
  }

  // Searches the current partition, and makes the next one current if the search is to go on.
  void visit() {
    uint32_t entryCount = 0;
    result_ = current_ ? DCResolveName(context_, resolveFlags_, current_.get()) : 0;
    if (continued_) handOverError_ = place_.leaveIn(context_);
    traceCount("SearchToCB: Before DCSFP: %u referrals global referral list", visited_);
    if (result_ == 0) result_ = handOverError_ != 0 ? handOverError_ : search(entryCount);
    if (result_ == ERR_INSUFFICIENT_BUFFER && !continued_) skippedEntries_ = true;

    Owned<void> next;
    listError_ = chooseNext(next);
    if (filter_ && filter_->scope == SEARCH_SCOPE_CHILDREN) filter_->scope = SEARCH_SCOPE_ENTRY;
    if (continued_ && handOverError_ == 0) handOverError_ = place_.takeFrom(context_);

    if (result_ == 0 && listError_ == 0 && onPartition_ != nullptr) {
      result_ = onPartition_(context_, current_.get(), next.get(), 0, entryCount, recipient_.user);
    }
    if (result_ != 0 && result_ != ERR_INSUFFICIENT_BUFFER) next.reset();
    current_ = std::move(next);
    if (tracing()) {
      note("SearchToCB: err %E err2 %E err3 %E, Current referrral %U", result_, listError_,
           handOverError_, TracedName{context_, current_.get()}.text());
    }
  }

  int32_t search(uint32_t& entryCount) {
    VTX_TRY(authenticateIfIdentified(context_));
    const int32_t result = DCSearchFromPartition(
        context_, kChaseVersion, filter_ ? &*filter_ : nullptr, size_, recipient_.onEntry,
        recipient_.onValue, recipient_.user, collect, this, &entryCount);
    traceCount("SearchToCB: SearchFromPartition returned %u referrals", pending_);
    traceCount("SearchToCB: %u referrals global referral list", visited_);
    return result;
  }

  // A server can make up new partitions for ever, so their number is bounded.
  static int32_t collect(ContextHandle context, uint32_t number, const void* dn, void* self) {
    auto& chase = *static_cast<Chase*>(self);
    if (++chase.referralCount_ > VTX_MAX_SEARCH_REFERRALS) return DSMakeError(ERR_REMOTE_FAILURE);
    return SearchReferralCB(context, number, dn, &chase.pending_);
  }

  // Leaves `next` null when no partition is left that was not searched yet.
  int32_t chooseNext(Owned<void>& next) {
    while (!next) {
      SearchReferral referral{};
      RemoveReferralFromList(pending_, &referral);
      Owned<void> candidate{referral.dn};
      if (!candidate) break;
      int32_t duplicate = 0;
      VTX_TRY(checkDuplicateReferral(context_, &visited_, candidate.get(), &duplicate));
      if (duplicate == 0) next = std::move(candidate);
    }
    if (tracing()) {
      note("SearchToCB: %u referrals global referral list, nextRef %U",
           countReferrals(context_, visited_), TracedName{context_, next.get()}.text());
    }
    return 0;
  }

  void traceCount(const char* format, SearchReferralList* list) const {
    if (tracing()) note(format, countReferrals(context_, list));
  }

  const ContextHandle context_;
  const uint32_t size_;
  const Recipient recipient_;
  const DCPartitionCallback onPartition_;
  std::optional<DCSearchFilter> filter_;
  uint32_t resolveFlags_ = RESOLVE_READABLE;

  Owned<void> current_;  // the DN of the partition's root; null for the first
  SearchReferralList* pending_ = nullptr;
  SearchReferralList* visited_ = nullptr;
  uint32_t referralCount_ = 0;

  bool continued_ = false;
  Continuation place_;

  int32_t result_ = 0;  // of the latest partition
  int32_t listError_ = 0;
  int32_t handOverError_ = 0;
  bool skippedEntries_ = false;
};

}  // namespace

int32_t DCSearchToCB(ContextHandle context, DCSearchFilter* filter, uint32_t size,
                     DCEntryCallback onEntry, DCValueCallback onValue,
                     DCPartitionCallback onPartition, void* user) {
  if (size == 0) return DSMakeError(ERR_INVALID_PARAMETER);
  return Chase{context, filter, size, {onEntry, onValue, user}, onPartition}.run();
}
