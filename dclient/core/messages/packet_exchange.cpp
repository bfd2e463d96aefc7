#include "comm/connection/properties.h"
#include "comm/connection/request.h"
#include "dclient/core/context/properties.h"
#include "dclient/core/messages/connection_use.h"
#include "dclient/core/messages/exchange.h"
#include "dclient/core/messages/message_dump.h"
#include "dsutil/output.h"
#include "dsutil/wire/writer.h"

using namespace vtx;

namespace {

constexpr uint32_t kPacketSizeReplySize = 7;

constexpr uint8_t kStationEntryID = 28;
constexpr uint16_t kStationArgumentsSize = 5;
constexpr uint32_t kStationReplySize = 64;

}  // namespace

int32_t DCWRQRequestEx(ContextHandle handle, uint32_t function, uint32_t requestCount,
                       const NCFRAGMENT* request, uint32_t replyCount, const NCFRAGMENT* reply,
                       uint32_t* replyLength) {
  setIfWanted(replyLength, 0);
  VTX_TRY(DCCheckConnSecurity(handle));
  const ConnectionUse use{*findContext(handle)};

  uint32_t received = 0;
  const int32_t result = use.exchange(static_cast<uint8_t>(function), {request, requestCount},
                                      {reply, replyCount}, &received);
  trace(TAG_VCLN, "wrq request, verb: %d by context %08x %E", function, handle, result);
  if (result == 0) setIfWanted(replyLength, received);
  return result;
}

int32_t DCWRQRequest(ContextHandle handle, uint32_t function, uint32_t requestLength,
                     const void* request, uint32_t replySize, uint32_t* replyLength, void* reply) {
  if (dumpsWanted()) {
    trace(TAG_HEX_DUMP, "%14CClient WRQ Request - Context: %08x, Verb: %d, Size:%x", handle,
          function, requestLength);
    dumpBytes(byteView(request, requestLength));
  }
  const NCFRAGMENT out = fragmentOf(byteView(request, requestLength));
  const NCFRAGMENT in{reply, replySize};
  uint32_t received = 0;
  const int32_t result = DCWRQRequestEx(handle, function, 1, &out, 1, &in, &received);
  if (dumpsWanted()) {
    trace(TAG_HEX_DUMP, "%14CClient WRQ Reply - Context: %08x, verb: %d, Size: %x, %E", handle,
          function, received, result);
    dumpBytes(byteView(reply, received));
  }
  setIfWanted(replyLength, received);
  return result;
}

int32_t DCWRQNegotiatePacketSize(ContextHandle handle, uint32_t proposed, uint32_t* accepted) {
  std::array<uint8_t, sizeof proposed> request;
  std::array<uint8_t, kPacketSizeReplySize> bytes;
  uint32_t length = 0;
  storeBE32(request.data(), proposed);
  VTX_TRY(DCWRQRequest(handle, number(WRQFunction::NegotiatePacketSize), size32(request),
                       request.data(), size32(bytes), &length, bytes.data()));

  Reader reply{bytes.data(), length};
  const uint32_t size = reply.be32();
  VTX_TRY(reply.errorAs(ERR_REMOTE_FAILURE));
  setIfWanted(accepted, size);
  return NCSetConnectionMaxPacketSize(findContext(handle)->connection, size);
}

int32_t NCGetConnectionEntryID(ConnHandle connection, int32_t connectionNumber, uint32_t* entryID) {
  std::array<uint8_t, sizeof kStationArgumentsSize + kStationArgumentsSize> request;
  std::array<uint8_t, kStationReplySize> bytes{};
  Writer{request}.be16(kStationArgumentsSize).u8(kStationEntryID).i32(connectionNumber);
  const NCFRAGMENT out = fragmentOf(request);
  const NCFRAGMENT in = fragmentOf(bytes);
  uint32_t length = 0;
  VTX_TRY(NCRequest(connection, number(WRQFunction::StationServices), 1, &out, 1, &in, &length));
  if (entryID == nullptr) return 0;

  Reader reply{bytes.data(), length};
  *entryID = reply.be32();
  return reply.error();
}
