#include "dclient/ops/search/partition_search.h"

#include "dclient/core/context/properties.h"
#include "dclient/core/messages/request.h"
#include "dclient/core/names/caller_form.h"
#include "dclient/ops/paging/page_size.h"
#include "dclient/ops/paging/selection.h"
#include "dclient/ops/paging/server_iteration.h"
#include "dclient/ops/search/continuation.h"
#include "dclient/ops/search/expression_encoder.h"
#include "dclient/ops/search/query.h"
#include "dsutil/memory/buffer.h"
#include "dsutil/trace/trace.h"

using namespace vtx;

namespace {

static_assert(VTX_SEARCH_VERB == number(Verb::Search));

// The request versions, by what each is the first to have.
constexpr uint32_t kMaskVersion = 3;
constexpr uint32_t kTimeStampVersion = 4;
constexpr uint32_t kReplicaChoiceVersion = 5;

constexpr FlagMapping kExtendedOptions[] = {{CTXE_SEARCH_OPTION, 0x2000000}};

constexpr size_t kMinReferralSize = 2 * sizeof(uint32_t);

template <class... Arguments>
void note(const char* format, Arguments... arguments) {
  trace(TAG_VCLN, TraceLevel::Detail, format, arguments...);
}

Query writeSearchRequest(MessageWriter& request, uint32_t version, const DCSearchFilter* filter,
                         uint32_t iteration) {
  Query query{request.context(), filter};
  query.flags |= mapFlags(DCContextFlagSet(request.context(), CTX_SET_EXTENDED), kExtendedOptions);
  if (version == kReplicaChoiceVersion) query.offerExtendedReplicas();
  // In this version the bit that asks for names as text also extends replica pointers.
  if (version == kTimeStampVersion)
    query.replicas = replicaForm(query.flags & kCommonNameForm.text);

  request.u32(version).u32(query.flags).u32(iteration).entryID();
  request.u32(query.scope).u32(query.number).u32(query.infoType);
  if (version >= kMaskVersion) request.u32(query.mask);
  if (version >= kTimeStampVersion) request.timeStamp(query.selection.timeStamp);
  writeSelection(request, query.selection.attributes).align();
  writeExpressionOf(request, filter);
  return query;
}

// Stands between a search in instalments and its caller. The server does not send a page twice, so
// a caller that is full is still offered the rest of it, until it answers with anything else.
class Instalment {
 public:
  explicit Instalment(const Recipient& caller) : caller_(caller) {}

  Recipient recipient() { return {onEntry, onValue, this}; }

  bool full() const { return overflow_.result() != 0; }
  // Which callback first said so.
  const EntryOutcome& overflow() const { return overflow_; }

 private:
  static int32_t onEntry(ContextHandle context, const void* entry, void* user) {
    auto& self = *static_cast<Instalment*>(user);
    return self.offer(self.caller_.onEntry, context, entry, self.overflow_.entryCallback);
  }
  static int32_t onValue(ContextHandle context, const DCVALUE* value, void* user) {
    auto& self = *static_cast<Instalment*>(user);
    return self.offer(self.caller_.onValue, context, value, self.overflow_.valueCallback);
  }

  template <class Callback, class Result>
  int32_t offer(Callback callback, ContextHandle context, Result result, int32_t& overflow) {
    if (callback == nullptr || declined_) return 0;
    const int32_t answer = callback(context, result, caller_.user);
    if (full()) {
      declined_ = answer != 0 && answer != ERR_INSUFFICIENT_BUFFER;
      return 0;
    }
    if (answer != ERR_INSUFFICIENT_BUFFER) return answer;
    overflow = answer;
    return 0;
  }

  Recipient caller_;
  EntryOutcome overflow_;
  bool declined_ = false;
};

struct ReferralRecipient {
  DCReferralCallback callback;
  void* user;
};

class PartitionSearch {
 public:
  PartitionSearch(ContextHandle context, uint32_t version, const DCSearchFilter* filter,
                  const Recipient& recipient, ReferralRecipient referrals)
      : context_(context),
        version_(version),
        filter_(filter),
        recipient_(recipient),
        referrals_(referrals),
        instalment_(recipient),
        pages_(context, Verb::Search) {}

  int32_t run(uint32_t size, uint32_t& entryCount) {
    Continuation place;
    VTX_TRY(place.takeFrom(context_));
    pages_.advance(place.iteration);
    if (place.block) recipient_ = instalment_.recipient();

    const int32_t result = readPages(size, entryCount);
    note("SearchFromPartition: Processed %d values, err = %E\n", entryCount, result);
    if (place.block) {
      if (result != ERR_INSUFFICIENT_BUFFER) pages_.close();
      place.iteration = pages_.release();
      VTX_TRY(place.leaveIn(context_));
    }
    return blameServer(result);
  }

 private:
  int32_t readPages(uint32_t size, uint32_t& entryCount) {
    VTX_TRY(area_.allocate(size));
    Request request{context_, Verb::Search, callbackPageSize(size)};
    do {
      const Query query = writeSearchRequest(request.clear(), version_, filter_, pages_.handle());
      VTX_TRY(request.send());
      VTX_TRY(readPage(request.reply(), query, entryCount));
    } while (pages_.more());
    return 0;
  }

  int32_t readPage(Reader reply, const Query& query, uint32_t& entryCount) {
    if (pages_.advance(reply) != 0) return reply.error();
    const uint32_t entries = readEntryCount(reply.skip(sizeof(uint32_t)), query);
    VTX_TRY(reply.error());
    entryCount += entries;
    note("SearchFromPartition: Retrieved %d entries, Iterator %08x", entries, pages_.handle());
    VTX_TRY(deliverEntries(reply, query, entries));
    if (instalment_.full() && pages_.more()) return DSMakeError(ERR_INSUFFICIENT_BUFFER);

    const uint32_t referrals = reply.align().skip(sizeof(uint32_t)).count(kMinReferralSize);
    VTX_TRY(reply.error());
    note("SearchFromPartition: Retrieved %d values", referrals);
    for (uint32_t left = referrals; left > 0; --left) VTX_TRY(deliverReferral(reply));
    if (instalment_.full()) return DSMakeError(ERR_INSUFFICIENT_BUFFER);
    return pages_.checkProgress(entries > 0 || (referrals > 0 && referrals_.callback != nullptr));
  }

  int32_t deliverEntries(Reader& reply, const Query& query, uint32_t count) {
    for (uint32_t index = 0; index < count; ++index) {
      const bool wasFull = instalment_.full();
      const EntryOutcome outcome = deliverEntry(context_, reply, query, area_, recipient_);
      if (outcome.result() != 0) {
        traceOutcome(index, outcome);
        return outcome.result();
      }
      if (instalment_.full() && !wasFull) {
        traceOutcome(index, instalment_.overflow());
        note("SearchFromPartition: Giving the callback a chance to store %d values", count - index);
      }
    }
    return 0;
  }

  int32_t deliverReferral(Reader& reply) const {
    const uint32_t number = reply.align().u32();
    AnyDN root;
    VTX_TRY(readDN(context_, reply, root));
    if (referrals_.callback == nullptr) return 0;
    return referrals_.callback(context_, number, root.data(), referrals_.user);
  }

  static void traceOutcome(uint32_t index, const EntryOutcome& outcome) {
    note("SearchFromPartition: Processing entry %u err=%E err1=%E, err2=%E", index,
         outcome.decoding, outcome.entryCallback, outcome.valueCallback);
  }

  const ContextHandle context_;
  const uint32_t version_;
  const DCSearchFilter* const filter_;
  Recipient recipient_;
  const ReferralRecipient referrals_;
  Instalment instalment_;
  ServerIteration pages_;
  Buffer area_;
};

}  // namespace

int32_t DCSearchFromPartition(ContextHandle context, uint32_t version, const DCSearchFilter* filter,
                              uint32_t size, DCEntryCallback onEntry, DCValueCallback onValue,
                              void* user, DCReferralCallback onReferral, void* referralUser,
                              uint32_t* entryCount) {
  uint32_t unwanted = 0;
  PartitionSearch search{
      context, version, filter, {onEntry, onValue, user}, {onReferral, referralUser}};
  return search.run(size, entryCount != nullptr ? *entryCount : unwanted);
}

int32_t WPutSearchRequest(uint8_t** cursor, const uint8_t* limit, ContextHandle context,
                          uint32_t version, const DCSearchFilter* filter, uint32_t iteration,
                          uint32_t* extendedReplicas, uint32_t* mask, uint32_t* infoType) {
  return writeAt(context, cursor, limit, [&](MessageWriter& request) {
    writeSearchRequest(request, version, filter, iteration)
        .report(extendedReplicas, mask, infoType);
  });
}
