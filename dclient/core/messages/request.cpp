#include "dclient/core/messages/request.h"

#include <algorithm>

namespace vtx {

Request::Request(ContextHandle context, Verb verb, size_t size)
    : MessageWriter(context, {}), verb_(verb) {
  allocate(size);
}

Request::Request(ContextHandle context, Verb verb, ByteSpan buffer)
    : MessageWriter(context, buffer), verb_(verb), buffer_(buffer) {}

void Request::allocate(size_t size) {
  bufferError_ = storage_.resize(size);
  buffer_ = bufferError_ == 0 ? storage_.span() : ByteSpan{};
  clear();
}

Request& Request::clear() {
  restart(buffer_);
  replyLength_ = 0;
  check(bufferError_);
  return *this;
}

Request& Request::version(uint32_t number) {
  clear().u32(number);
  return *this;
}

int32_t Request::send(uint32_t replyRoom) {
  VTX_TRY(error());
  return DCRequest(context(), number(verb_), size32(written()), buffer_.data(),
                   std::min(replyRoom, size()), &replyLength_, buffer_.data());
}

int32_t Request::growBy(uint32_t more) {
  if (uint64_t{size()} + more > kMaxGrownSize) return DSMakeError(ERR_INSUFFICIENT_BUFFER);
  allocate(size() + more);
  return bufferError_;
}

}  // namespace vtx
