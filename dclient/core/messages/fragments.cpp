#include "dclient/core/messages/fragments.h"

#include <algorithm>
#include <array>

#include "dclient/core/messages/exchange.h"
#include "dsutil/wire/writer.h"

namespace vtx {
namespace {

// The handle that starts a message, and that marks the last packet of its reply.
constexpr uint32_t kNoMessage = 0xFFFFFFFF;

constexpr uint32_t kRequestPacketHeaderSize = 5;

struct Packet {
  std::array<NCFRAGMENT, 1 + kMaxSlices> pieces;
  uint32_t count;
  uint32_t dataLength;

  Fragments fragments() const { return {pieces.data(), count}; }
};

// A place in a list of fragments.
class Position {
 public:
  explicit Position(Fragments fragments) : rest_(fragments) { advance(0); }

  bool atEnd() const { return rest_.empty(); }

  // A header, and as much from here on as goes into a packet with it.
  Packet packet(const NCFRAGMENT& header, uint32_t packetSize) const {
    Packet packet{{header}, 1, 0};
    uint32_t room = packetSize - header.length;
    for (Position next = *this; room > 0 && !next.atEnd() && packet.count < packet.pieces.size();) {
      const uint32_t length = std::min(room, next.rest_[0].length - next.offset_);
      packet.pieces[packet.count++] = {static_cast<uint8_t*>(next.rest_[0].data) + next.offset_,
                                       length};
      packet.dataLength += length;
      room -= length;
      next.advance(length);
    }
    return packet;
  }

  void advance(uint32_t length) {
    offset_ += length;
    for (; !atEnd() && offset_ >= rest_[0].length; rest_ = rest_.subspan(1))
      offset_ -= rest_[0].length;
  }

 private:
  Fragments rest_;
  uint32_t offset_ = 0;
};

class Conversation {
 public:
  Conversation(const ConnectionUse& connection, uint32_t packetSize, Fragments request,
               Fragments reply)
      : connection_(connection), packetSize_(packetSize), request_(request), reply_(reply) {}

  // Only the answer to the last packet of the request begins the reply.
  int32_t sendRequest(MessageProgress& progress) {
    do {
      VTX_TRY(exchangePacket());
    } while (!request_.atEnd() && handle_ != kNoMessage);
    progress = {.received = arrived_, .sentAll = request_.atEnd()};
    return 0;
  }

  int32_t fetchRestOfReply(MessageProgress& progress) {
    while (handle_ != kNoMessage) {
      reply_.advance(arrived_);
      VTX_TRY(exchangePacket());
      if (arrived_ == 0 && handle_ != kNoMessage) return DSMakeError(ERR_REMOTE_FAILURE);
      progress.received += arrived_;
    }
    return 0;
  }

 private:
  int32_t exchangePacket() {
    std::array<uint8_t, kRequestPacketHeaderSize> requestHeader;
    std::array<uint8_t, kReplyPacketHeaderSize> replyHeader{};
    Writer{requestHeader}.u8(number(DirectorySubfunction::Fragment)).u32(handle_);
    const Packet out = request_.packet(fragmentOf(requestHeader), packetSize_);
    const Packet in = reply_.packet(fragmentOf(replyHeader), packetSize_);
    uint32_t received = 0;
    VTX_TRY(connection_.exchange(number(WRQFunction::DirectoryServices), out.fragments(),
                                 in.fragments(), &received));
    request_.advance(out.dataLength);
    if (received < replyHeader.size()) return DSMakeError(ERR_REMOTE_FAILURE);

    // The length counts the handle. What did not fit the reply's room was not received either.
    Reader header{replyHeader};
    const uint32_t length = header.u32();
    handle_ = header.u32();
    if (length < sizeof handle_ || length > received - sizeof length)
      return DSMakeError(ERR_REMOTE_FAILURE);
    arrived_ = length - uint32_t{sizeof handle_};
    return 0;
  }

  const ConnectionUse& connection_;
  uint32_t packetSize_;
  Position request_;
  Position reply_;
  uint32_t handle_ = kNoMessage;
  uint32_t arrived_ = 0;  // the data of the latest reply packet
};

}  // namespace

uint64_t totalLength(Fragments fragments) {
  uint64_t total = 0;
  for (const NCFRAGMENT& fragment : fragments) total += fragment.length;
  return total;
}

int32_t exchangeMessage(const ConnectionUse& connection, uint32_t packetSize, Fragments request,
                        Fragments reply, MessageProgress& progress) {
  Conversation conversation{connection, packetSize, request, reply};
  VTX_TRY(conversation.sendRequest(progress));
  return conversation.fetchRestOfReply(progress);
}

}  // namespace vtx
