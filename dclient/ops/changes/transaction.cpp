#include "dclient/ops/changes/transaction.h"

#include <algorithm>

#include "dclient/core/context/pending.h"
#include "dclient/core/messages/request.h"
#include "dclient/ops/changes/transaction_records.h"
#include "dsutil/output.h"

using namespace vtx;

namespace {

constexpr Verb kVerb = Verb::MultiObjectTransaction;
constexpr uint32_t kQueryVersion = 0;
constexpr uint32_t kRecordsVersion = 1;

// The first word of a reply that names the operation it refuses.
constexpr uint32_t kWithDetail = 0;

constexpr DCMOTErrorInfo kAccepted{0, MOT_UNKNOWN, MOT_UNKNOWN, MOT_UNKNOWN};
constexpr DCMOTOperationInfo kDiscards[] = {{MOT_DISCARD_1, 0, 0, 1}, {MOT_DISCARD_2, 0, 0, 1}};

// One operation of the caller's, which may take a record in each of several requests.
class Operation {
 public:
  Operation(ContextHandle context, uint32_t code, const void* record)
      : context_(context), code_(code), record_(record) {}

  // Adds as much as fits, which may be nothing.
  int32_t addTo(MOTBUFFER& buffer) {
    const uint32_t verb = DCMOTOpToVerb(code_);
    if (verb == MOT_UNKNOWN) return DSMakeError(ERR_NOT_IMPLEMENTED);

    Writer head = Writer::between(buffer.cursor, buffer.end, buffer.request.data());
    const Placeholder length = head.align().placeholder();
    const uint8_t* start = head.position();
    uint8_t* cursor = head.u32(verb).position();
    const uint32_t recordsBefore = buffer.recordCount;
    full_ = 0;
    const int32_t result = head.ok() ? putBody(&cursor, buffer) : head.error();
    if (result == ERR_INSUFFICIENT_BUFFER) {
      full_ = 1;
      return 0;
    }
    if (buffer.recordCount != recordsBefore) {
      length.set(static_cast<uint32_t>(cursor - start));
      buffer.cursor = cursor;
    }
    return result;
  }

  // Whether addTo() has left something for the next request.
  bool unfinished() const { return full_ != 0; }

 private:
  template <class Record>
  const Record* as() const {
    return static_cast<const Record*>(record_);
  }

  int32_t putBody(uint8_t** cursor, MOTBUFFER& buffer) {
    uint32_t* count = &buffer.recordCount;
    switch (code_) {
      case MOT_RENAME:
        return DCWPutRenameEntry(context_, cursor, buffer.end, count, as<DCMOTRenameEntry>());
      case MOT_REMOVE:
        return DCWPutRemoveEntry(context_, cursor, buffer.end, count, as<DCMOTRemoveEntry>());
      case MOT_MODIFY:
        return DCWPutModifyEntry(context_, cursor, buffer.end, count, VTX_NO_ITERATION,
                                 as<DCMOTModifyEntry>(), &progress_, &full_);
      case MOT_ADD:
        return DCWPutAddEntry(context_, cursor, buffer.end, count, VTX_NO_ITERATION,
                              as<DCMOTAddEntry>(), &dnPending_, &progress_, &full_);
      default: ++*count; return 0;  // a commit has no body
    }
  }

  ContextHandle context_;
  uint32_t code_;
  const void* record_;
  uint32_t dnPending_ = 1;
  uint32_t progress_ = 0;
  uint32_t full_ = 0;
};

// A transaction while a call works on it. Unless it is handed on or committed, it ends with the
// scope, also on the server.
class Transaction {
 public:
  explicit Transaction(ContextHandle context, MOTBUFFER* buffer = nullptr)
      : context_(context), buffer_(buffer) {}
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction() {
    if (buffer_ && buffer_->handle != VTX_NO_ITERATION) {
      DCCloseIteration(context_, buffer_->handle, number(kVerb));
    }
  }

  // Takes the context's pending transaction, or begins one.
  int32_t resume() {
    uint32_t handle = VTX_NO_ITERATION;
    void* pending = nullptr;
    VTX_TRY(DCGetContextIterationInfo(context_, number(kVerb), &handle, &pending));
    buffer_.reset(static_cast<MOTBUFFER*>(pending));
    if (buffer_) return 0;
    buffer_ = makeOwned<MOTBUFFER>();
    VTX_TRY(allocated(buffer_));
    return WPutMOTHeaderV1(buffer_.get(), VTX_NO_ITERATION);
  }

  // Stops at the first refusal, and leaves that in `verdict`.
  int32_t perform(uint32_t code, const void* record, DCMOTErrorInfo& verdict) {
    Operation operation{context_, code, record};
    VTX_TRY(operation.addTo(*buffer_));
    while (operation.unfinished()) {
      if (buffer_->recordCount == 0) return DSMakeError(ERR_INSUFFICIENT_BUFFER);
      VTX_TRY(send(verdict));
      if (verdict.status != 0) return 0;
      VTX_TRY(operation.addTo(*buffer_));
    }
    return code == MOT_COMMIT ? commit(verdict) : suspend();
  }

  int32_t send(DCMOTErrorInfo& verdict) {
    verdict = kAccepted;
    store(buffer_->countField, buffer_->recordCount);
    Request request{context_, kVerb, buffer_->request};
    request.reserve(static_cast<size_t>(buffer_->cursor - buffer_->request.data()));
    VTX_TRY(request.send());
    if (!request.reply().atEnd()) VTX_TRY(readVerdict(request.reply(), verdict));
    return WPutMOTHeaderV1(buffer_.get(), buffer_->handle);
  }

  MOTBUFFER* release() { return buffer_.release(); }

 private:
  int32_t readVerdict(Reader reply, DCMOTErrorInfo& verdict) {
    const uint32_t marker = reply.u32();
    const uint32_t handle = reply.u32();
    VTX_TRY(reply.error());
    buffer_->handle = handle;
    verdict.status = reply.i32();
    if (verdict.status == 0 || marker != kWithDetail) return reply.error();

    const uint32_t verb = reply.u32();
    const uint32_t version = reply.u32();
    if (reply.ok()) verdict = {verdict.status, DCMOTVerbToOp(verb, version), verb, version};
    return reply.error();
  }

  int32_t commit(DCMOTErrorInfo& verdict) {
    VTX_TRY(send(verdict));
    if (verdict.status == 0) buffer_.reset();
    return 0;
  }

  int32_t suspend() {
    VTX_TRY(DCSetContextIterationInfo(context_, number(kVerb), buffer_->handle, buffer_.get()));
    release();
    return 0;
  }

  ContextHandle context_;
  Owned<MOTBUFFER> buffer_;
};

// Runs `action` with a place for the server's verdict. If the caller has none, a refusal becomes
// the result, so that it cannot pass for success.
template <class Action>
int32_t withVerdict(DCMOTErrorInfo* errorInfo, Action action) {
  DCMOTErrorInfo own;
  DCMOTErrorInfo& verdict = errorInfo != nullptr ? *errorInfo : own;
  verdict = kAccepted;
  VTX_TRY(action(verdict));
  return errorInfo != nullptr ? 0 : verdict.status;
}

}  // namespace

int32_t WPutMOTHeaderV1(MOTBUFFER* buffer, uint32_t handle) {
  Writer header{buffer->request};
  buffer->countField = header.u32(kRecordsVersion).u32(0).u32(handle).position();
  buffer->cursor = header.u32(0).position();
  buffer->end = buffer->cursor + header.remaining();
  buffer->capacity = MOTBUFFER::kCapacity;
  buffer->handle = handle;
  buffer->recordCount = 0;
  return 0;
}

int32_t DCPutMOT(ContextHandle context, MOTBUFFER** buffer, DCMOTErrorInfo* errorInfo) {
  if (buffer == nullptr || *buffer == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  Transaction transaction{context, std::exchange(*buffer, nullptr)};
  VTX_TRY(
      withVerdict(errorInfo, [&](DCMOTErrorInfo& verdict) { return transaction.send(verdict); }));
  *buffer = transaction.release();
  return 0;
}

int32_t DCPutOperation(ContextHandle context, uint32_t operation, const void* record,
                       DCMOTErrorInfo* errorInfo) {
  return withVerdict(errorInfo, [&](DCMOTErrorInfo& verdict) {
    Transaction transaction{context};
    VTX_TRY(transaction.resume());
    return transaction.perform(operation, record, verdict);
  });
}

int32_t DCMultiObjectTransaction(ContextHandle context, uint32_t /*reserved*/, uint32_t operation,
                                 const void* record, DCMOTErrorInfo* errorInfo) {
  if (operation != MOT_DISCARD_1 && operation != MOT_DISCARD_2) {
    return DCPutOperation(context, operation, record, errorInfo);
  }
  setIfWanted(errorInfo, kAccepted);
  return DCCloseContextIteration(context);
}

int32_t DCMultiObjectTransactionQuery(ContextHandle context, uint32_t capacity, uint32_t* count,
                                      DCMOTOperationInfo* operations) {
  setIfWanted(count, 0);
  if (operations == nullptr && capacity != 0) return DSMakeError(ERR_INVALID_PARAMETER);
  Request request{context, kVerb, MOTBUFFER::kCapacity};
  request.version(kQueryVersion).u32(0).u32(1);
  VTX_TRY(request.send());

  Reader reply = request.reply();
  if (reply.i32() != 0) return DSMakeError(ERR_INVALID_RESPONSE);
  const uint32_t total = size32(kDiscards) + reply.count(2 * sizeof(uint32_t));
  VTX_TRY(reply.error());
  setIfWanted(count, total);
  if (total > capacity) return DSMakeError(ERR_INSUFFICIENT_BUFFER);

  const std::span results{operations, total};
  std::ranges::copy(kDiscards, results.begin());
  for (DCMOTOperationInfo& info : results.subspan(size32(kDiscards))) {
    info.verb = reply.u32();
    info.version = reply.u32();
    info.operation = DCMOTVerbToOp(info.verb, info.version);
    info.known = info.operation != MOT_UNKNOWN ? 1 : 0;
  }
  return 0;
}
