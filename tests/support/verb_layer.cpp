/*
 * Turns fragment packets into whole verbs, and verb replies back into fragments. A packet is a
 * ping, answered from the options, or a fragment, whose handle finds the Transfer with the message
 * so far; other packets are unsupported. Once a request is whole, answerMessage unpacks it, calls
 * the handler and leaves the encoded reply in the Transfer, from which later empty fragments draw
 * the rest. Transfers live in the connection's state, so a handle means nothing on another
 * connection.
 */
#include "tests/support/verb_layer.h"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>

namespace vtx::test {
namespace {

constexpr uint8_t kPing = 1;  // subfunctions
constexpr uint8_t kFragment = 2;

constexpr uint32_t kNoHandle = 0xFFFFFFFF;
constexpr uint32_t kCrcVerb = 254;
constexpr uint32_t kCrcFlag = 0x40000000;
// A message opens with two 32-bit numbers: the reply fragment size that the client offers, then
// this length.
constexpr size_t kLengthEnd = 8;  // in a message; the length counts from here
// In the CRC form the flags are at 8, verb number 254 at 12 and the CRC here, with the real verb
// after it.
constexpr size_t kCrcOffset = 16;

constexpr uint32_t kPingFieldForm = 10;
enum PingField : uint32_t {
  kReturnedFields = 0x1,
  kFirstNumber = 0x2,
  kBuild = 0x4,
  kSecondNumber = 0x8,
  kNarrowTreeName = 0x10000,
  kTreeName = 0x20000,
};

void require(bool condition, const char* violation) {
  if (!condition) throw std::runtime_error{violation};
}

// The table for the reflected CRC-32 polynomial, worked out at compile time.
constexpr std::array<uint32_t, 256> kCrcTable = [] {
  std::array<uint32_t, 256> table{};
  for (uint32_t byte = 0; byte < table.size(); ++byte) {
    uint32_t crc = byte;
    for (int bit = 0; bit < 8; ++bit) crc = crc >> 1 ^ (crc & 1) * 0xEDB88320;
    table[byte] = crc;
  }
  return table;
}();

// With plain pointers, because this code is not optimised and benchmarks wait for it.
uint32_t crcOf(const Bytes& bytes, uint32_t crc = 0) {
  const uint32_t* table = kCrcTable.data();
  for (const uint8_t *next = bytes.data(), *end = next + bytes.size(); next != end; ++next)
    crc = crc >> 8 ^ table[(crc ^ *next) & 0xFF];
  // Nothing is inverted at the start or the end, so the result for one piece can be passed in as
  // the start for the next.
  return crc;
}

// Fields follow in ascending order of their bits, and unknown bits are masked off before the mask
// is echoed. A request for 0x5 gets 10, 5 and the build; one for 0x4 gets just 10 and the build.
Bytes pingReply(const VerbOptions& options, Parser request) {
  request.u32();  // the version
  const uint32_t fields = request.u32() & (kReturnedFields | kFirstNumber | kBuild | kSecondNumber |
                                           kNarrowTreeName | kTreeName);
  Bytes reply = Bytes{}.u32(kPingFieldForm);
  if ((fields & kReturnedFields) != 0) reply.u32(fields);
  if ((fields & kFirstNumber) != 0) reply.u32(0);
  if ((fields & kBuild) != 0) reply.u32(options.build);
  if ((fields & kSecondNumber) != 0) reply.u32(0);
  if ((fields & kNarrowTreeName) != 0) reply.counted(Bytes{}.chars(narrow(options.treeName)).u8(0));
  if ((fields & kTreeName) != 0) reply.align().string(options.treeName);
  return reply;
}

// One message on its way in, and then its reply on its way out.
struct Transfer {
  Bytes request;
  std::optional<Parser> reply;
  size_t fragmentSize = 0;

  // False means that more fragments are due, also when the length itself has not arrived yet. A
  // length of 20 makes the message whole at 28 bytes, and a 29th byte is a violation.
  bool requestIsWhole() const {
    if (request.size() < kLengthEnd) return false;
    const size_t length = Parser{request.slice(sizeof(uint32_t), sizeof(uint32_t))}.u32();
    require(request.size() - kLengthEnd <= length, "a message is longer than it says");
    return request.size() - kLengthEnd == length;
  }
};

// Threads that share a connection may each have one under way.
struct Transfers {
  std::map<uint32_t, Transfer> byHandle;
  uint32_t lastHandle = 0;
};

class VerbLayer {
 public:
  VerbLayer(VerbOptions options, VerbHandler handler)
      : options_(std::move(options)), handler_(std::move(handler)) {}

  WrqReply operator()(WrqConnection& connection, const WrqRequest& request) const {
    if (request.function == kWrqDirectory) {
      Parser packet{request.payload};
      const uint8_t subfunction = packet.u8();
      if (subfunction == kPing) return {pingReply(options_, std::move(packet))};
      if (subfunction == kFragment) return {answerFragment(connection, packet)};
    }
    return {.completion = kWrqUnsupported};
  }

 private:
  // The handle changes with every packet, so that it shows when a client keeps an old one.
  Bytes answerFragment(WrqConnection& connection, Parser& packet) const {
    Transfers& transfers = connection.state<Transfers>();
    Transfer transfer;
    if (const uint32_t handle = packet.u32(); handle != kNoHandle) {
      // Taking the entry out makes a handle good for one packet only; the transfer is filed again
      // below under a new one.
      auto known = transfers.byHandle.extract(handle);
      require(!known.empty(), "unknown fragment handle");
      transfer = std::move(known.mapped());
    }
    const Bytes data = advance(connection, transfer, packet.rest());

    const bool last = transfer.reply && transfer.reply->remaining() == 0;
    // kNoHandle marks the end of the reply. Until then, also while the request is still coming in,
    // the transfer is kept under the next number.
    const uint32_t handle = last ? kNoHandle : ++transfers.lastHandle;
    if (!last) transfers.byHandle.emplace(handle, std::move(transfer));
    return Bytes{}.u32(sizeof handle + data.size()).u32(handle).raw(data);
  }

  // Takes the next piece of the request, and gives the next piece of the reply.
  Bytes advance(WrqConnection& connection, Transfer& transfer, const Bytes& piece) const {
    // A piece must carry data while the request is incomplete, and must be empty once there is a
    // reply.
    require(piece.empty() == transfer.reply.has_value(), "a fragment out of turn");
    if (!transfer.reply) {
      transfer.request.raw(piece);
      if (!transfer.requestIsWhole()) return {};
      const size_t offered = Parser{transfer.request.slice(0, sizeof(uint32_t))}.u32();
      transfer.fragmentSize = std::min(offered, options_.largestFragment);
      transfer.reply.emplace(answerMessage(connection, std::move(transfer.request)));
    }
    // With fragments of 1000, a reply of 2500 bytes leaves as 1000, 1000 and 500, the first in
    // answer to the piece that completed the request.
    return transfer.reply->raw(std::min(transfer.fragmentSize, transfer.reply->remaining()));
  }

  Bytes answerMessage(WrqConnection& connection, Bytes message) const {
    Parser parser{message.slice(kLengthEnd)};
    VerbRequest request{.flags = parser.u32()};
    uint32_t verb = parser.u32();
    request.crc = verb == kCrcVerb;
    require(request.crc == ((request.flags & kCrcFlag) != 0), "the CRC flag belies the form");
    if (request.crc) {
      if (!options_.knowsCrc) return Bytes{}.u32(ERR_INVALID_REQUEST);
      const uint32_t crc = parser.u32();
      // The CRC is reckoned with its own field at zero, so the field is cleared before the
      // comparison.
      std::fill_n(&message[kCrcOffset], sizeof crc, 0);
      require(crc == crcOf(message), "wrong CRC");
      request.flags &= ~kCrcFlag;
      verb = parser.u32();
    }
    request.verb = static_cast<Verb>(verb);
    request.replyRoom = parser.u32();
    request.data = parser.rest();

    VerbReply reply = handler_(connection, request);
    if (reply.data.size() > request.replyRoom && !reply.overflows)
      reply = refusal(ERR_INSUFFICIENT_BUFFER);
    Bytes whole = Bytes{}.u32(reply.code);
    // The CRC stands between the code and the data but covers both, so the sum over the data
    // continues from the code's.
    if (request.crc) whole.u32(crcOf(reply.data, crcOf(whole)));
    return whole.raw(reply.data);
  }

  VerbOptions options_;
  VerbHandler handler_;
};

}  // namespace

WrqHandler verbLayer(VerbOptions options, VerbHandler handler) {
  return VerbLayer{std::move(options), std::move(handler)};
}

}  // namespace vtx::test
