#pragma once

#include "dclient/core/messages/request.h"
#include "dclient/core/messages/result_area.h"
#include "dclient/ops/paging/server_iteration.h"

namespace vtx {

// The place in a run of items within a reply, kept from one call to the next.
class Bookmark {
 public:
  // Runs `step` for each of the `count` items at the reply's position, until it fails. Given the
  // same reply at the same position again, it goes on with the item that failed.
  template <class Step>
  [[nodiscard]] int32_t forEach(Reader& reply, uint32_t count, Step step) {
    if (done_ > 0) reply.skip(offset_ - reply.offset());
    for (; done_ < count; ++done_) {
      offset_ = reply.offset();
      VTX_TRY(step());
    }
    done_ = 0;
    return 0;
  }

 private:
  uint32_t done_ = 0;
  size_t offset_ = 0;
};

// One call of a ToBuffer operation, as vtx/list.h describes them. The operation gives three steps:
//
//   int32_t ask(Request&, uint32_t iteration)  writes the request for a page and sends it.
//   uint32_t open(Reader&)                     reads from behind the page's iteration handle up to
//                                              its first item, and returns the number of items. It
//                                              leaves its error in the reader, and runs again in
//                                              each call that continues with that page.
//   int32_t store(Reader&, ResultArea&)        stores the next item. ERR_INSUFFICIENT_BUFFER ends
//                                              this call, and the next starts with that item.
class ContinuedRead {
 public:
  ContinuedRead(ContextHandle context, Verb verb, uint32_t pageSize)
      : context_(context), verb_(verb), pageSize_(pageSize), pages_(context, verb) {}

  // For items of one record each.
  template <class Ask, class Open, class Store>
  [[nodiscard]] int32_t fill(uint32_t bufferSize, void* buffer, uint32_t* count, Ask ask, Open open,
                             Store store) {
    return fillInParts(bufferSize, buffer, count, ask, open, [&](Reader& reply, ResultArea& area) {
      VTX_TRY(store(reply, area));
      countRecord();
      return 0;
    });
  }

  // For items of any number of records. `store` counts them, and keeps its place within the item
  // in the two bookmarks.
  template <class Ask, class Open, class Store>
  [[nodiscard]] int32_t fillInParts(uint32_t bufferSize, void* buffer, uint32_t* count, Ask ask,
                                    Open open, Store store);
  void countRecord() { ++records_; }
  Bookmark& attributes() { return state_->attributes; }
  Bookmark& values() { return state_->values; }

 private:
  // The context frees this as one block, so the page lies directly behind it.
  struct State {
    uint32_t pageSize = 0;
    uint32_t replyLength = 0;  // 0 before the first page
    bool pageUsedUp = true;
    Bookmark items;
    Bookmark attributes;
    Bookmark values;

    uint8_t* page() { return reinterpret_cast<uint8_t*>(this + 1); }
  };

  int32_t resume(uint32_t bufferSize, const void* buffer, uint32_t* count);
  bool complete() const { return state_->pageUsedUp && state_->replyLength > 0 && !pages_.more(); }
  int32_t takePage(Reader reply);
  Reader heldPage() { return Reader{state_->page(), state_->replyLength}.skip(sizeof(uint32_t)); }
  int32_t suspend(int32_t result, uint32_t* count);

  ContextHandle context_;
  Verb verb_;
  uint32_t pageSize_;
  ServerIteration pages_;
  Owned<State> state_;
  uint32_t records_ = 0;
};

template <class Ask, class Open, class Store>
int32_t ContinuedRead::fillInParts(uint32_t bufferSize, void* buffer, uint32_t* count, Ask ask,
                                   Open open, Store store) {
  VTX_TRY(resume(bufferSize, buffer, count));
  ResultArea area{context_, buffer, bufferSize};
  while (!complete()) {
    if (state_->pageUsedUp) {
      Request request{context_, verb_, ByteSpan{state_->page(), state_->pageSize}};
      VTX_TRY(ask(request, pages_.handle()));
      VTX_TRY(takePage(request.reply()));
    }
    Reader reply = heldPage();
    const uint32_t items = open(reply);
    VTX_TRY(pageError(reply));

    const size_t room = area.room();
    const int32_t result = state_->items.forEach(reply, items, [&] { return store(reply, area); });
    if (result != 0) return suspend(result, count);
    state_->pageUsedUp = true;
    VTX_TRY(pages_.checkProgress(area.room() < room));
  }
  return suspend(0, count);
}

}  // namespace vtx
