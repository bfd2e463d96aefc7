// The packets in which a server returns the reply to a directory verb: each one's length and
// handle, the completion code and checksum of the message, over a connection's packet size.
//
// Input: a byte of options, the packet size, the request's and the reply room's sizes, and then the
// payloads of the server's packets as [u16 length][bytes], one for each packet that the client
// sends. A packet beyond them gets an empty payload.
#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <mutex>

#include "comm/connection/properties.h"
#include "dclient/core/context/context.h"
#include "dclient/core/messages/exchange.h"
#include "tests/fuzz/checks.h"
#include "tests/fuzz/started_library.h"
#include "vtx/connect.h"
#include "vtx/errors.h"

namespace vtx::test {
namespace {

enum Option : uint8_t {
  OPTION_CRC = 0x01,
  OPTION_MESSAGE_FLAG = 0x02,
  // The bits above these give the number of reply fragments, 0 to 3 more than one.
  OPTION_FRAGMENTS_SHIFT = 2,
};

constexpr uint32_t kVerb = 55;

// The payloads that the server is to send, in order.
class Script {
 public:
  void set(std::deque<Bytes> payloads) {
    const std::lock_guard lock{mutex_};
    payloads_ = std::move(payloads);
  }

  WrqReply next() {
    const std::lock_guard lock{mutex_};
    if (payloads_.empty()) return {};
    WrqReply reply{std::move(payloads_.front())};
    payloads_.pop_front();
    return reply;
  }

 private:
  std::mutex mutex_;
  std::deque<Bytes> payloads_;
};

struct Setup {
  StartedLibrary library;
  ScriptedServer server{{}, {.record = false}};
  Script script;
  ContextHandle context = library.connectedContext(server);

  Setup() {
    server.otherwiseRaw(kWrqDirectory, [this](auto&&...) { return script.next(); });
  }
};

ConnHandle connectionOf(ContextHandle context) {
  ConnHandle connection = VTX_NO_HANDLE;
  withContext(context, [&](const DContext& found) {
    connection = found.connection;
    return 0;
  });
  return connection;
}

}  // namespace
}  // namespace vtx::test

using namespace vtx;
using namespace vtx::test;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup& setup = fuzz::lasting<Setup>();
  if (size < 4) return 0;
  const uint8_t options = data[0];
  // At least a header and a byte of data in each packet; the usable part is smaller by 24.
  const uint32_t packetSize = 34 + data[1] * 4U;
  const Bytes request = pattern(data[2] * 8U);
  const uint32_t room = data[3] * 4U;

  std::deque<Bytes> payloads;
  Parser parser{Bytes(data + 4, size - 4)};
  while (parser.remaining() >= 2) {
    const size_t length = parser.u16();
    payloads.push_back(parser.raw(std::min(length, parser.remaining())));
  }
  setup.script.set(std::move(payloads));

  const ContextHandle context = setup.context;
  ConnHandle connection = connectionOf(context);
  // A connection that has broken is replaced, so that later inputs still reach the server.
  if ((NCConnectionFlags(connection) & CONN_UNUSABLE) != 0) {
    const Bytes address = setup.server.address(TRANSPORT_TCP);
    DDCConnectToAddress(context, 0, TRANSPORT_TCP, size32(address), address.data());
    connection = connectionOf(context);
  }
  if (NCSetConnectionMaxPacketSize(connection, packetSize) != 0) __builtin_trap();
  DDCSetContextFlags(context, 0, CTX_CRC | CTX_MESSAGE_OPTION);
  DDCSetContextFlags(context,
                     ((options & OPTION_CRC) != 0 ? CTX_CRC : 0) |
                         ((options & OPTION_MESSAGE_FLAG) != 0 ? CTX_MESSAGE_OPTION : 0),
                     0);

  // The room in up to four fragments, each of exactly its size.
  const size_t fragments = 1 + (options >> OPTION_FRAGMENTS_SHIFT) % 4;
  std::array<Bytes, 4> pieces;
  std::array<NCFRAGMENT, 4> reply{};
  for (size_t i = 0; i < fragments; ++i) {
    const uint32_t share = i + 1 == fragments ? room - room / fragments * i : room / fragments;
    pieces[i] = Bytes(share);
    reply[i] = {pieces[i].data(), share};
  }
  const NCFRAGMENT sent{const_cast<uint8_t*>(request.data()), size32(request)};
  uint32_t length = UINT32_MAX;
  DCFragRequest(context, kVerb, 1, &sent, static_cast<uint32_t>(fragments), reply.data(), &length);
  fuzz::require(length <= room);
  return 0;
}
