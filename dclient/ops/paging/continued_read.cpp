#include "dclient/ops/paging/continued_read.h"

#include "dsutil/output.h"

namespace vtx {

// Takes the saved state out of the context, or makes a new one.
int32_t ContinuedRead::resume(uint32_t bufferSize, const void* buffer, uint32_t* count) {
  setIfWanted(count, 0);
  if (count == nullptr || (buffer == nullptr && bufferSize > 0)) {
    return DSMakeError(ERR_INVALID_PARAMETER);
  }
  uint32_t iteration = VTX_NO_ITERATION;
  void* block = nullptr;
  VTX_TRY(DCGetContextIterationInfo(context_, number(verb_), &iteration, &block));
  pages_.advance(iteration);
  if (block == nullptr) {
    block = allocate(sizeof(State) + pageSize_);
    VTX_TRY(allocated(block));
    std::construct_at(static_cast<State*>(block))->pageSize = pageSize_;
  }
  state_.reset(static_cast<State*>(block));
  return 0;
}

int32_t ContinuedRead::takePage(Reader reply) {
  state_->replyLength = static_cast<uint32_t>(reply.remaining());
  state_->pageUsedUp = false;
  return pages_.advance(reply);
}

// A call that has records to show leaves its state in the context, even at the end of the results:
// it takes one more to say that there are none.
int32_t ContinuedRead::suspend(int32_t result, uint32_t* count) {
  if (records_ == 0 || (result != 0 && result != ERR_INSUFFICIENT_BUFFER)) return result;
  VTX_TRY(DCSetContextIterationInfo(context_, number(verb_), pages_.handle(), state_.get()));
  static_cast<void>(state_.release());
  pages_.release();
  *count = records_;
  return 0;
}

}  // namespace vtx
