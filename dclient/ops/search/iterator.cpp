#include "dclient/ops/search/iterator.h"

#include "dclient/core/messages/request.h"
#include "dclient/ops/paging/page_size.h"
#include "dclient/ops/paging/selection.h"
#include "dclient/ops/paging/server_iteration.h"
#include "dclient/ops/search/iterator_commands.h"
#include "dclient/ops/search/query.h"
#include "dsutil/memory/buffer.h"

using namespace vtx;

namespace {

using Result = IteratorCommand::Result;

constexpr uint32_t kIteratorVersion = 0;

Query writeIteratorRequest(MessageWriter& request, uint32_t version, uint32_t iteration,
                           const DCIter& iterator) {
  Query query{request.context(), iterator.filter};
  query.offerExtendedReplicas();
  request.u32(version).u32(query.flags).u32(iteration).entryID();
  request.u32(query.scope).u32(iterator.token).u32(query.infoType).u32(query.mask);
  request.timeStamp(query.selection.timeStamp);
  writeSelection(request, query.selection.attributes).align().bytes(batchOf(iterator));
  return query;
}

bool carriesResults(int32_t completion) {
  return completion == 0 || completion == ERR_ITERATOR_BEGINNING_OF_FILE_HIT ||
         completion == ERR_ITERATOR_END_OF_FILE_HIT;
}

class BatchRun {
 public:
  BatchRun(ContextHandle context, DCIter& iterator, const Recipient& recipient,
           DCIterCallback onResult, uint32_t& entryCount)
      : context_(context),
        iterator_(iterator),
        recipient_(recipient),
        onResult_(onResult),
        entryCount_(entryCount),
        pages_(context, Verb::Iterator) {}

  int32_t run(uint32_t version, uint32_t size) {
    entryCount_ = 0;
    const int32_t result = readPages(version, size);
    // The server hears of the end of every batch, also of one that left no iteration open.
    DCCloseIteration(context_, pages_.release(), number(Verb::Iterator));
    return blameServer(result);
  }

 private:
  int32_t readPages(uint32_t version, uint32_t size) {
    VTX_TRY(area_.allocate(size));
    Request request{context_, Verb::Iterator, callbackPageSize(size)};
    do {
      const Query query =
          writeIteratorRequest(request.clear(), version, pages_.handle(), iterator_);
      if (const int32_t completion = request.send(); !carriesResults(completion)) return completion;
      // Only entries count as progress, since the callback of the other results cannot say stop.
      pageHadEntries_ = false;
      VTX_TRY(readPage(request.reply(), query));
      VTX_TRY(pages_.checkProgress(pageHadEntries_));
    } while (pages_.more());
    return 0;
  }

  // While the server has more, a page also ends with entries or with what is not a result.
  int32_t readPage(Reader reply, const Query& query) {
    if (pages_.advance(reply) != 0) return reply.error();
    reply.skip(sizeof(uint32_t));
    for (;;) {
      const IteratorCommand* command = findIteratorCommand(reply.align().u32());
      VTX_TRY(reply.error());
      if (command == nullptr) return pages_.more() ? 0 : DSMakeError(ERR_INVALID_PARAMETER);

      VTX_TRY(readResult(reply, query, *command));
      iterator_.code = command->code;
      if (onResult_ != nullptr) onResult_(&iterator_, recipient_.user);
      if (command->code == ITER_SEND) return 0;
      if (command->result == Result::Entries && pages_.more()) return 0;
    }
  }

  int32_t readResult(Reader& reply, const Query& query, const IteratorCommand& command) {
    if (command.result == Result::Nothing) return 0;
    const int32_t status = reply.i32();
    const uint32_t answer = command.answer != nullptr ? reply.u32() : 0;
    VTX_TRY(reply.error());
    iterator_.status = status;
    if (command.answer != nullptr) iterator_.*command.answer = answer;
    if (command.code == ITER_RELEASE) freeBatch(iterator_);
    return command.result == Result::Entries ? deliverEntries(reply, query) : 0;
  }

  int32_t deliverEntries(Reader& reply, const Query& query) {
    const uint32_t entries = readEntryCount(reply, query);
    VTX_TRY(reply.error());
    entryCount_ += entries;
    for (uint32_t left = entries; left > 0; --left) {
      VTX_TRY(deliverEntry(context_, reply, query, area_, recipient_).result());
      pageHadEntries_ = true;
    }
    iterator_.count = std::exchange(entryCount_, 0);
    return 0;
  }

  const ContextHandle context_;
  DCIter& iterator_;
  const Recipient recipient_;
  const DCIterCallback onResult_;
  uint32_t& entryCount_;
  ServerIteration pages_;
  Buffer area_;
  bool pageHadEntries_ = false;
};

int32_t sendBatch(DCIter& iterator, uint32_t size, DCIterCallback onResult,
                  const Recipient& recipient) {
  VTX_TRY(authenticateIfIdentified(iterator.context));
  VTX_TRY(DCIterate(iterator.context, kIteratorVersion, size, recipient.onEntry, recipient.onValue,
                    recipient.user, nullptr, &iterator, onResult));
  iterator.commandsEnd = iterator.commands;
  return 0;
}

}  // namespace

int32_t DCIteratorToCB(uint32_t command, DCIter* iterator, uint32_t size, DCIterCallback onResult,
                       DCEntryCallback onEntry, DCValueCallback onValue, void* user) {
  if (command == 0 || iterator == nullptr || size == 0 || onResult == nullptr) {
    return DSMakeError(ERR_INVALID_PARAMETER);
  }
  int32_t result = addToBatch(*iterator, command);
  if (result == 0 && command == ITER_SEND) {
    result = sendBatch(*iterator, size, onResult, {onEntry, onValue, user});
  }
  if (result != 0) freeBatch(*iterator);
  return result;
}

int32_t DCIterate(ContextHandle context, uint32_t version, uint32_t size, DCEntryCallback onEntry,
                  DCValueCallback onValue, void* user, uint32_t* entryCount, DCIter* iterator,
                  DCIterCallback onResult) {
  if (iterator == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  uint32_t unwanted = 0;
  uint32_t& count = entryCount != nullptr ? *entryCount : unwanted;
  return BatchRun{context, *iterator, {onEntry, onValue, user}, onResult, count}.run(version, size);
}

int32_t WFormatIterRequest(uint8_t** cursor, const uint8_t* limit, ContextHandle context,
                           uint32_t version, uint32_t iteration, uint32_t* extendedReplicas,
                           uint32_t* mask, uint32_t* infoType, const DCIter* iterator) {
  if (iterator == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  return writeAt(context, cursor, limit, [&](MessageWriter& request) {
    writeIteratorRequest(request, version, iteration, *iterator)
        .report(extendedReplicas, mask, infoType);
  });
}
