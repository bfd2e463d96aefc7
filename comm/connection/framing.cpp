#include "comm/connection/framing.h"

#include <cerrno>

#include "comm/connection/connection.h"
#include "comm/ncbsock/socket_error.h"

namespace vtx {
namespace {

constexpr uint32_t kShortestFrame = kFramePrefixSize + sizeof(WRQReplyHeader);
// Packet sizes are negotiated in 16 bits. Only a host can set a larger one.
constexpr uint32_t kLongestFrame = UINT16_MAX;

PieceList listOf(Fragments fragments) {
  PieceList list;
  for (const NCFRAGMENT& fragment : fragments) list.add(byteView(fragment.data, fragment.length));
  return list;
}

// A frame that has begun must go on, but on a slow link it may take many time-outs to end.
int32_t receivePart(const Channel& channel, Pieces list, size_t offset, size_t length,
                    uint32_t timeoutMs) {
  while (length > 0) {
    PieceList rest;
    rest.addRange(list, offset, length);
    const Deadline deadline = Deadline::inMs(timeoutMs);
    const Transfer step = rest.length() != 0 ? channel.receive(rest.pieces(), deadline)
                                             : channel.skip(length, deadline);
    if (step.error != 0 && step.error != ETIMEDOUT) return SocketToDSError(step.error);
    if (step.bytes == 0) return DSMakeError(ERR_REMOTE_FAILURE);
    offset += step.bytes;
    length -= step.bytes;
  }
  return 0;
}

}  // namespace

int32_t PacketLayout::build(CONNECTION& connection, Fragments payload, Fragments room) {
  const uint32_t flags = connection.flags;
  GssEnvelope& envelope = connection.envelope;
  VTX_TRY(envelope.measure(hasAny(flags, CONN_LOCAL) ? nullptr : connection.gssContext));
  if (payload.size() > kMaxWRQFragments || room.size() > kMaxWRQFragments) {
    return DSMakeError(ERR_INVALID_PARAMETER);
  }

  signs = hasAll(flags, CONN_SIGNING | CONN_AUTHENTICATED);
  stream = connection.isStream();
  const size_t unusedSignature = stream && !signs ? kSignatureSize : 0;
  if (stream) {
    request.add(imageOf(connection.requestFrame).first(sizeof(WRQStreamHeader) - unusedSignature));
    reply.add(imageOf(connection.replyFrame));
  }
  request.add(imageOf(connection.request));
  reply.add(imageOf(connection.reply));

  // Checked before wrapping, which uses up a sequence number of the GSS context.
  const PieceList sent = listOf(payload);
  const PieceList awaited = listOf(room);
  const uint64_t requestLength = request.length() + sent.length() + envelope.overhead();
  const uint64_t replyLength =
      reply.length() - unusedSignature + awaited.length() + envelope.overhead();
  if (std::max(requestLength, replyLength) > connection.maxPacketSize) {
    return DSMakeError(ERR_INSUFFICIENT_BUFFER);
  }
  maxReplyLength = static_cast<uint32_t>(replyLength);
  payloadRoom = static_cast<uint32_t>(awaited.length());
  connection.requestFrame.length = static_cast<uint32_t>(requestLength);
  connection.requestFrame.maxReplyLength = maxReplyLength;

  if (envelope.applies()) {
    VTX_TRY(envelope.wrap(imageOf(connection.request), sent.pieces(),
                          hasAny(flags, CONN_GSS_CONFIDENTIALITY)));
    request.add(envelope.wrapped());
  } else {
    request.add(sent.pieces());
  }
  reply.add(envelope.headerRoom());
  reply.add(awaited.pieces());
  reply.add(envelope.trailerRoom());
  return 0;
}

}  // namespace vtx

using namespace vtx;

int32_t InitWSReqRspFrags(CONNECTION* connection, const NCFRAGMENT* request, uint32_t* requestCount,
                          const NCFRAGMENT* reply, uint32_t* replyCount, iovec* requestList,
                          iovec* replyList, uint32_t* requestTotal, uint32_t* replyTotal,
                          bool* signs, bool* stream) {
  PacketLayout layout;
  VTX_TRY(layout.build(*connection, {request, *requestCount}, {reply, *replyCount}));
  std::ranges::copy(layout.request.pieces(), requestList);
  std::ranges::copy(layout.reply.pieces(), replyList);
  *requestCount = size32(layout.request.pieces());
  *replyCount = size32(layout.reply.pieces());
  *requestTotal = static_cast<uint32_t>(layout.request.length());
  *replyTotal = layout.maxReplyLength;
  *signs = layout.signs;
  *stream = layout.stream;
  return 0;
}

int32_t RecvStream(int socket, const iovec* list, uint32_t count, uint32_t* received, bool signs,
                   uint32_t timeoutMs, CONNECTION* connection) {
  *received = 0;
  const Channel channel{socket, connection->tls};
  const Pieces room{list, count};

  // What wakes the wait may be a TLS record without data, so silence can outlast it.
  const Deadline deadline = Deadline::inMs(timeoutMs);
  const iovec prefix{list->iov_base, kFramePrefixSize};
  Transfer start{.error = channel.await(deadline)};
  if (start.error == 0) start = channel.receive({&prefix, 1}, deadline);
  if (start.error != 0) return start.error == ETIMEDOUT ? 0 : SocketToDSError(start.error);
  VTX_TRY(receivePart(channel, room, start.bytes, kFramePrefixSize - start.bytes, timeoutMs));

  const auto frame = load<WRQStreamReplyHeader>(list->iov_base);
  if (frame.magic != kReplyMagic || frame.length < kShortestFrame ||
      frame.length > std::max<uint32_t>(kLongestFrame, connection->maxPacketSize)) {
    return DSMakeError(ERR_INVALID_RESPONSE);
  }

  const size_t offset = signs ? kFramePrefixSize : sizeof frame;
  const size_t length = frame.length - kFramePrefixSize;
  VTX_TRY(receivePart(channel, room, offset, length, timeoutMs));
  *received = static_cast<uint32_t>(std::min(offset + length, totalLength(room)));
  return 0;
}
