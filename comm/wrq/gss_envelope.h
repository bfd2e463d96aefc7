// GSS protection of the payload. The packet's header is signed with it, but stays readable.
#pragma once

#include "comm/ncbsock/pieces.h"
#include "dsutil/memory/buffer.h"

class IOXKClientAPI;
struct gss_ctx_id_struct;

namespace vtx {

// Set while the connection layer runs.
extern IOXKClientAPI* gssProvider;

void deleteGssContext(gss_ctx_id_struct* context);

// The tokens round the request and the reply of one exchange.
class GssEnvelope {
 public:
  // Learns the token sizes. For a context that is null or not established, protection does not
  // apply.
  [[nodiscard]] int32_t measure(gss_ctx_id_struct* context);
  void reset() { *this = {}; }

  bool applies() const { return context_ != nullptr; }
  // What the tokens add to a packet.
  uint32_t overhead() const { return headerSize_ + trailerSize_; }

  // Protects a copy of the payload, and makes room for the tokens of the reply.
  [[nodiscard]] int32_t wrap(ByteView packetHeader, Pieces payload, bool confidential);
  ByteView wrapped() const { return request_; }
  ByteSpan headerRoom() { return {tokens_.data(), headerSize_}; }
  ByteSpan trailerRoom() { return {tokens_.data() + headerSize_, trailerSize_}; }

  // Verifies and decrypts in place the `length` bytes that were received into `body`: the header
  // room, the caller's pieces and the trailer room.
  [[nodiscard]] int32_t unwrap(ByteView packetHeader, Pieces body, size_t length,
                               bool confidential);

 private:
  gss_ctx_id_struct* context_ = nullptr;
  uint32_t headerSize_ = 0;
  uint32_t trailerSize_ = 0;
  Secret request_;
  Buffer tokens_;  // the two rooms, and a place to put the trailer together
};

}  // namespace vtx
