#include "dclient/core/server/extensions.h"

#include <algorithm>
#include <array>

#include "dclient/core/context/properties.h"
#include "dclient/core/messages/connection_use.h"
#include "dclient/core/messages/fragments.h"
#include "dsutil/output.h"
#include "dsutil/wire/writer.h"

namespace vtx {
namespace {

// A request goes in one packet when it and its reply room stay below these.
constexpr uint32_t kSingleRequestLimit = 524;
constexpr uint32_t kSingleReplyLimit = 531;

// In place of a length, this marks the packets of a fragmented request.
constexpr uint16_t kFragmentedMark = 0xFFFF;
constexpr size_t kRequestPacketSize = 531;
constexpr size_t kReplyDataSize = 524;  // of one packet

constexpr uint8_t kFindByName = 2;  // a subfunction
constexpr size_t kDescriptionSize = 80;
constexpr size_t kQueryDataOffset = 40;

// One packet each way. `reply` then reads what has arrived in `room`.
int32_t exchangePacket(const ConnectionUse& connection, WRQFunction function, ByteSpan packet,
                       ByteSpan room, Reader& reply) {
  const NCFRAGMENT request[] = {{packet.data(), size32(packet)}};
  const NCFRAGMENT answer[] = {{room.data(), size32(room)}};
  uint32_t length = 0;
  VTX_TRY(connection.exchange(number(function), request, answer, &length));
  reply = Reader{room.first(length)};
  return 0;
}

// Goes through a list of pieces as if they were one buffer.
class FragmentCursor {
 public:
  explicit FragmentCursor(Fragments fragments) : rest_(fragments) {}

  // Hands `visit` the next `size` bytes in runs. The list must still have that many.
  template <class Visit>
  void take(size_t size, Visit visit) {
    while (size != 0) {
      const ByteSpan left = byteSpan(rest_.front().data, rest_.front().length).subspan(offset_);
      const size_t taken = std::min(size, left.size());
      visit(left.first(taken));
      size -= taken;
      offset_ = taken < left.size() ? offset_ + taken : 0;
      if (offset_ == 0) rest_ = rest_.subspan(1);
    }
  }

 private:
  Fragments rest_;
  size_t offset_ = 0;
};

// A request and its reply in several packets, which the server's handle ties together.
class FragmentedCall {
 public:
  FragmentedCall(const ConnectionUse& connection, uint32_t extension)
      : connection_(connection), extension_(extension) {}

  // Gives the length of the server's whole reply.
  int32_t send(Fragments request, uint32_t length, uint32_t replyRoom, uint32_t& replyLength) {
    FragmentCursor source{request};
    uint32_t left = length;
    do {
      Writer packet{packet_};
      handleSlot_ = packet.be16(kFragmentedMark).u32(extension_).placeholder();
      const ByteSpan dataLength = packet.reserve(sizeof(uint16_t));
      if (left == length) packet.u32(length).u32(replyRoom);
      const auto size = static_cast<uint16_t>(std::min<size_t>(left, packet.remaining()));
      store(dataLength.data(), size);
      source.take(size, [&](ByteView run) { packet.bytes(run); });
      left -= size;
      sent_ = packet.written();
      VTX_TRY(exchange(answer_));
    } while (left != 0);

    const uint16_t size = reply_.u16();
    replyLength = reply_.u32();
    data_ = reply_.bytes(size);
    return reply_.errorAs(ERR_REMOTE_FAILURE);
  }

  // Delivers the first `length` bytes of the reply. The server is asked for more by sending the
  // last packet again.
  int32_t receive(Fragments reply, uint32_t length) {
    FragmentCursor target{reply};
    for (size_t left = length;;) {
      Reader data{data_.first(std::min(left, data_.size()))};
      left -= data.remaining();
      target.take(data.remaining(),
                  [&](ByteSpan run) { copyBytes(run.data(), data.bytes(run.size())); });
      if (left == 0) return 0;

      VTX_TRY(exchange(ByteSpan{answer_}.first(kReplyHeaderSize + kReplyDataSize)));
      data_ = reply_.bytes(reply_.u16());
      if (data_.empty()) return DSMakeError(ERR_REMOTE_FAILURE);
    }
  }

 private:
  // The handle and the length of the data. Replies to the request add the length of the whole.
  static constexpr size_t kReplyHeaderSize = sizeof(uint32_t) + sizeof(uint16_t);

  int32_t exchange(ByteSpan room) {
    handleSlot_.set(handle_);
    VTX_TRY(exchangePacket(connection_, WRQFunction::CallExtension, sent_, room, reply_));
    handle_ = reply_.u32();
    return reply_.errorAs(ERR_REMOTE_FAILURE);
  }

  const ConnectionUse& connection_;
  uint32_t extension_;
  uint32_t handle_ = 0;

  std::array<uint8_t, kRequestPacketSize> packet_;
  ByteSpan sent_;
  Placeholder handleSlot_;

  std::array<uint8_t, kReplyHeaderSize + sizeof(uint32_t) + kReplyDataSize> answer_;
  Reader reply_;
  ByteView data_;
};

int32_t callInFragments(const ConnectionUse& connection, uint32_t extension, Fragments request,
                        std::span<NCFRAGMENT> reply, uint32_t* replyLength) {
  const uint64_t length = totalLength(request);
  const uint64_t room = totalLength(Fragments{reply});
  if (std::max(length, room) > UINT32_MAX) return DSMakeError(ERR_INVALID_PARAMETER);

  FragmentedCall call{connection, extension};
  uint32_t delivered = 0;
  VTX_TRY(
      call.send(request, static_cast<uint32_t>(length), static_cast<uint32_t>(room), delivered));
  delivered = std::min(delivered, static_cast<uint32_t>(room));
  VTX_TRY(call.receive(reply, delivered));

  setIfWanted(replyLength, delivered);
  for (NCFRAGMENT& fragment : reply) {
    fragment.length = std::min(fragment.length, delivered);
    delivered -= fragment.length;
  }
  return 0;
}

int32_t callInOnePacket(const ConnectionUse& connection, uint32_t extension, ByteView request,
                        ByteSpan room, uint32_t* replyLength) {
  std::array<uint8_t, kRequestPacketSize> bytes;
  Writer packet{bytes};
  packet.be16(static_cast<uint16_t>(sizeof extension + sizeof(uint16_t) + request.size()));
  packet.u32(extension).u16(static_cast<uint16_t>(room.size())).bytes(request);

  std::array<uint8_t, sizeof(uint16_t) + kSingleReplyLimit> answer;
  Reader reply;
  VTX_TRY(exchangePacket(connection, WRQFunction::CallExtension, packet.written(),
                         ByteSpan{answer}.first(sizeof(uint16_t) + room.size()), reply));
  const ByteView data = reply.bytes(reply.u16());
  copyBytes(room.data(), data);
  setIfWanted(replyLength, size32(data));
  return reply.errorAs(ERR_REMOTE_FAILURE);
}

int32_t getDescription(Reader reply, uint32_t* extension, uint8_t* version, void* queryData) {
  Reader rest = reply;
  const uint32_t number = reply.u32();
  const ByteView versionBytes = reply.bytes(version != nullptr ? VTX_EXTENSION_VERSION_SIZE : 0);
  ByteView queryBytes;
  if (queryData != nullptr)
    queryBytes = rest.skip(kQueryDataOffset).bytes(VTX_EXTENSION_QUERY_DATA_SIZE);
  VTX_TRY(reply.check(rest.error()).errorAs(ERR_REMOTE_FAILURE));

  setIfWanted(extension, number);
  copyBytes(version, versionBytes);
  copyBytes(queryData, queryBytes);
  return 0;
}

// Runs `call` on the context's connection, once that is fit for the context.
template <class Call>
int32_t withConnection(ContextHandle handle, Call call) {
  VTX_TRY(DCCheckConnSecurity(handle));
  return withContext(handle, [&](const DContext& context) { return call(ConnectionUse{context}); });
}

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t FraggedWRQXRequest(ConnHandle connection, uint32_t extension, uint32_t requestCount,
                           const NCFRAGMENT* request, uint32_t replyCount, NCFRAGMENT* reply,
                           uint32_t* replyLength) {
  setIfWanted(replyLength, 0);
  return callInFragments(ConnectionUse{connection}, extension, {request, requestCount},
                         {reply, replyCount}, replyLength);
}

int32_t DCWRQXRequest(ContextHandle context, uint32_t extension, uint32_t requestLength,
                      const void* request, void* reply, uint32_t* replyLength) {
  const NCFRAGMENT data{const_cast<void*>(request), request != nullptr ? requestLength : 0};
  NCFRAGMENT room{reply, reply != nullptr && replyLength != nullptr ? *replyLength : 0};
  setIfWanted(replyLength, 0);
  return withConnection(context, [&](const ConnectionUse& connection) {
    if (data.length >= kSingleRequestLimit || room.length >= kSingleReplyLimit)
      return callInFragments(connection, extension, {&data, 1}, {&room, 1}, replyLength);
    return callInOnePacket(connection, extension, byteView(data.data, data.length),
                           byteSpan(room.data, room.length), replyLength);
  });
}

int32_t DCWRQXGetInfoByName(ContextHandle context, const char* name, uint32_t* extension,
                            uint8_t* version, void* queryData) {
  return withConnection(context, [&](const ConnectionUse& connection) {
    if (name == nullptr || std::strlen(name) > UINT8_MAX) return DSMakeError(ERR_INVALID_PARAMETER);
    const auto length = static_cast<uint8_t>(std::strlen(name));
    std::array<uint8_t, kRequestPacketSize> bytes;
    Writer packet{bytes};
    packet.be16(sizeof kFindByName + sizeof length + length).u8(kFindByName);
    packet.u8(length).bytes(byteView(name, length));

    std::array<uint8_t, kDescriptionSize> description;
    Reader reply;
    VTX_TRY(exchangePacket(connection, WRQFunction::FindExtension, packet.written(), description,
                           reply));
    return getDescription(reply, extension, version, queryData);
  });
}
