#include "comm/wrq/gss_envelope.h"

#include "comm/wrq/piece_list.h"
#include "crypto/portable/oxk_client_api.h"

namespace vtx {
namespace {

gss_buffer_desc gssBuffer(ByteView bytes) {
  return {bytes.size(), const_cast<uint8_t*>(bytes.data())};
}

}  // namespace

constinit IOXKClientAPI* gssProvider = nullptr;

void deleteGssContext(gss_ctx_id_t context) {
  uint32_t minor = 0;
  if (context != nullptr) gssProvider->gss_delete_sec_context(&minor, &context, GSS_C_NO_BUFFER);
}

int32_t GssEnvelope::measure(gss_ctx_id_t context) {
  reset();
  if (context == nullptr || !gssProvider->context_active(context)) return 0;
  if (gssProvider->getHeaderTrailerLength(context, &headerSize_, &trailerSize_) != 0) {
    return DSMakeError(ERR_SYSTEM_FAILURE);
  }
  context_ = context;
  return 0;
}

int32_t GssEnvelope::wrap(ByteView packetHeader, Pieces payload, bool confidential) {
  const size_t payloadSize = totalLength(payload);
  if (request_.allocate(uint64_t{overhead()} + payloadSize) != 0 ||
      tokens_.allocate(uint64_t{overhead()} + trailerSize_) != 0) {
    return DSMakeError(ERR_NO_WRAP_BUFFER);
  }

  // A mechanism may leave part of a token's room unused, and all of the room is sent.
  const ByteSpan whole = request_;
  std::fill_n(whole.begin(), headerSize_, 0);
  gather(payload, 0, whole.subspan(headerSize_));

  gss_buffer_desc signOnly = gssBuffer(packetHeader);
  gss_buffer_desc header = gssBuffer(whole.first(headerSize_));
  gss_buffer_desc data = gssBuffer(whole.subspan(headerSize_, payloadSize));
  gss_buffer_desc trailer = gssBuffer(whole.last(trailerSize_));
  if (gssProvider->encrypt(context_, &signOnly, &data, 1, confidential, &header, &trailer) != 0) {
    return DSMakeError(ERR_SYSTEM_FAILURE);
  }
  return 0;
}

int32_t GssEnvelope::unwrap(ByteView packetHeader, Pieces body, size_t length, bool confidential) {
  if (length < overhead() || length > totalLength(body)) return DSMakeError(ERR_INVALID_RESPONSE);

  // The trailer follows the data, which seldom fills the caller's pieces.
  const ByteSpan trailerToken = ByteSpan{tokens_}.last(trailerSize_);
  gather(body, length - trailerSize_, trailerToken);

  std::array<gss_buffer_desc, PieceList::kCapacity> data{};
  uint32_t count = 0;
  PieceList::forRange(body, headerSize_, length - overhead(),
                      [&](ByteView part) { data[count++] = gssBuffer(part); });

  gss_buffer_desc signOnly = gssBuffer(packetHeader);
  gss_buffer_desc header = gssBuffer(headerRoom());
  gss_buffer_desc trailer = gssBuffer(trailerToken);
  bool wasConfidential = false;
  if (gssProvider->decrypt(context_, &signOnly, data.data(), count, &wasConfidential, &header,
                           &trailer) != 0) {
    return DSMakeError(ERR_INVALID_RESPONSE);
  }
  return wasConfidential == confidential ? 0 : DSMakeError(ERR_SECURE_WRQ_VIOLATION);
}

}  // namespace vtx
