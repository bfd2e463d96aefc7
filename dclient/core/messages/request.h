#pragma once

#include "dclient/core/messages/exchange.h"
#include "dclient/core/messages/message_writer.h"
#include "dsutil/memory/scratch.h"
#include "dsutil/tables/verb.h"

namespace vtx {

// The reply room of a verb whose completion code says it all.
constexpr uint32_t kNoReply = 0;

// No server can make a buffer grow beyond this.
constexpr uint32_t kMaxGrownSize = 1024 * 1024;

// One verb: its buffer, which takes first the request and then the reply.
//
//   Request request{context, Verb::PartitionEntryCount, kCountSize};
//   request.version(0).u32(0).entryID();
//   VTX_TRY(request.send());
//   Reader reply = request.reply();
//
// A small buffer lies within the object. Any error up to send(), lack of memory included, comes
// from send(), and nothing is sent then.
class Request : public MessageWriter {
 public:
  Request(ContextHandle context, Verb verb, size_t size);
  // In a buffer that someone else owns: a caller's, one that outlives the call, or a Secret.
  Request(ContextHandle context, Verb verb, ByteSpan buffer);

  // Starts the message afresh, with the version word that nearly all begin with or without it.
  Request& version(uint32_t number);
  Request& clear();

  // Offers the whole buffer for the reply, or `replyRoom` bytes of it.
  [[nodiscard]] int32_t send() { return send(size()); }
  [[nodiscard]] int32_t send(uint32_t replyRoom);

  // Valid until the next message is begun, and whatever the server's completion code was.
  Reader reply() const { return Reader{buffer_.first(replyLength_)}; }

  uint32_t size() const { return size32(buffer_); }

  // Replaces the buffer with a larger one and starts afresh; beyond kMaxGrownSize the result is
  // ERR_INSUFFICIENT_BUFFER.
  [[nodiscard]] int32_t growBy(uint32_t more);

 private:
  static constexpr size_t kInlineSize = 1024;

  void allocate(size_t size);

  Verb verb_;
  Scratch<uint8_t, kInlineSize> storage_;
  ByteSpan buffer_;
  int32_t bufferError_ = 0;
  uint32_t replyLength_ = 0;
};

// Calls `attempt` with each version in turn, for as long as the server does not know it.
template <class Attempt>
int32_t tryVersions(std::initializer_list<uint32_t> versions, Attempt attempt) {
  int32_t result = 0;
  for (const uint32_t version : versions) {
    result = attempt(version);
    if (result != ERR_INVALID_API_VERSION) break;
  }
  return result;
}

// Sends the message that `write` begins afresh, in a buffer that grows by `step` while the request
// or its reply does not fit, up to kMaxGrownSize.
template <class Write>
int32_t sendGrowing(Request& request, uint32_t step, Write write) {
  for (;;) {
    write(request);
    if (const int32_t result = request.send(); result != ERR_INSUFFICIENT_BUFFER) return result;
    VTX_TRY(request.growBy(step));
  }
}

}  // namespace vtx
