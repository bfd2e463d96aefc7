// What a server sends on a connection: frames of a stream or datagrams, during an exchange and
// between exchanges. The bytes wait on the connection's socket before the library reads them.
//
// Input: a byte of options (the transport, signing, GSS and the action), the reply room, the
// request's sequence number, a byte of limits (tries and acknowledgements), and then the stream as
// it comes, or datagrams as [u16 length][u8 sender][bytes]. A sender of 0 is the server, any other
// a stranger on the same host.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include <gssapi/gssapi.h>

#include "comm/comm.h"
#include "comm/connection/connection.h"
#include "comm/connection/exchange.h"
#include "comm/connection/idle_traffic.h"
#include "comm/connection/negotiation.h"
#include "comm/wrq/gss_envelope.h"
#include "dsutil/dsutil.h"
#include "dsutil/net/port_ip.h"
#include "tests/fuzz/checks.h"
#include "tests/support/test_config.h"
#include "tests/support/wrq_server.h"
#include "tests/support/wrq_signing.h"
#include "vtx/oxk.h"

namespace vtx::test {
namespace {

enum Option : uint8_t {
  OPTION_DATAGRAMS = 0x01,
  OPTION_SIGNING = 0x02,
  OPTION_GOOD_SIGNATURES = 0x04,  // the target signs the server's packets as a server would
  OPTION_ACTION_SHIFT = 3,        // bits 3 to 5 give the action
  OPTION_GSS = 0x40,
  OPTION_GSS_CONFIDENTIAL = 0x80,
};

enum class Action : uint8_t { Request, Create, Destroy, Negotiate, Idle, Broadcast };

constexpr uint8_t kFunction = 0x2A;
constexpr uint8_t kServerTask = 3;
constexpr uint16_t kServerNumber = 0x0102;
constexpr uint32_t kPatienceMs = 50;
constexpr size_t kStreamHeaderSize = 16;  // the mark, the length and the signature
constexpr size_t kSignatureSize = 8;
const Bytes kSessionKey = hex("0123456789abcdef");
const Bytes kRequestPayload = hex("616263");

FileDescriptor udpSocket() {
  FileDescriptor socket{::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
  sockaddr_in address{.sin_family = AF_INET, .sin_addr = {htonl(INADDR_LOOPBACK)}};
  bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  return socket;
}

OVP_AddrBuf_t addressOf(const FileDescriptor& socket) {
  OVP_AddrBuf_t address{};
  socklen_t length = sizeof address;
  getsockname(socket.get(), &address.any, &length);
  return address;
}

void drain(const FileDescriptor& socket) {
  std::array<uint8_t, 70000> dropped;
  while (recv(socket.get(), dropped.data(), dropped.size(), MSG_DONTWAIT) >= 0) {
  }
}

// The library's end and two peers, for datagrams. They are kept from one input to the next.
struct DatagramSockets {
  FileDescriptor client = udpSocket();
  FileDescriptor server = udpSocket();
  FileDescriptor stranger = udpSocket();
};

// GSS protection whose tokens anyone can make. The first byte of a reply's header token says
// whether it is confidential, and the second whether it is not genuine. What the connection layer
// does with the sizes and places of the tokens is what is tried here, not a mechanism.
class OpenProtection final : public IOXKClientAPI {
 public:
  static constexpr uint32_t kHeaderSize = 16;
  static constexpr uint32_t kTrailerSize = 12;

  // The level that the connection demands, and the replies that ought to be refused.
  bool confidential = false;
  uint32_t decrypted = 0;
  uint32_t refusable = 0;

  int32_t OXKAuthenticateConnection(ContextHandle) override { return ERR_SYSTEM_FAILURE; }
  int32_t OXKSetPublicCredentials(ContextHandle) override { return ERR_SYSTEM_FAILURE; }
  int32_t get_peer_mechanisms(ContextHandle, string_list**) override { return ERR_SYSTEM_FAILURE; }
  int32_t configure_mechanisms(const std::set<std::string>&,
                               const std::map<std::string, std::string>&) override {
    return ERR_SYSTEM_FAILURE;
  }
  void free_string_list(string_list*) override {}
  int32_t get_server_info(ContextHandle, const char*, avpair_list**) override {
    return ERR_SYSTEM_FAILURE;
  }
  int32_t get_tree_info(ContextHandle, const char*, avpair_list**) override {
    return ERR_SYSTEM_FAILURE;
  }
  void free_avpair_list(avpair_list*) override {}
  bool context_active(gss_ctx_id_struct* security) override { return security != nullptr; }
  int32_t gss_delete_sec_context(uint32_t*, gss_ctx_id_struct**, gss_buffer_desc_struct*) override {
    return 0;
  }
  int32_t encrypt(gss_ctx_id_struct*, gss_buffer_desc_struct*, gss_buffer_desc_struct*, uint32_t,
                  bool, gss_buffer_desc_struct*, gss_buffer_desc_struct*) override {
    return 0;
  }
  int32_t getHeaderTrailerLength(gss_ctx_id_struct*, uint32_t* header, uint32_t* trailer) override {
    *header = kHeaderSize;
    *trailer = kTrailerSize;
    return 0;
  }
  int32_t decrypt(gss_ctx_id_struct*, gss_buffer_desc_struct*, gss_buffer_desc_struct* data,
                  uint32_t count, bool* wasConfidential, gss_buffer_desc_struct* header,
                  gss_buffer_desc_struct* trailer) override {
    fuzz::require(header->length == kHeaderSize && trailer->length == kTrailerSize);
    // Reading every byte shows a buffer that lies outside the reply's room.
    volatile uint8_t sink = 0;
    for (uint32_t i = 0; i < count; ++i) {
      const auto* bytes = static_cast<const uint8_t*>(data[i].value);
      for (size_t j = 0; j < data[i].length; ++j) sink = sink + bytes[j];
    }
    for (size_t j = 0; j < trailer->length; ++j)
      sink = sink + static_cast<uint8_t*>(trailer->value)[j];
    const auto* token = static_cast<const uint8_t*>(header->value);
    *wasConfidential = token[0] != 0;
    ++decrypted;
    if (token[1] != 0 || *wasConfidential != confidential) ++refusable;
    return token[1] == 0 ? 0 : ERR_INVALID_RESPONSE;
  }
  int32_t is_oxk_enabled(ContextHandle, const OVP_AddrBuf_t*, bool*) override {
    return ERR_SYSTEM_FAILURE;
  }
};

struct Setup {
  std::optional<TestConfig> config;
  std::optional<DatagramSockets> datagrams;
  OpenProtection openProtection;
  IOXKClientAPI* provider = nullptr;  // the library's own
};

Setup& setup() {
  static Setup state;
  return state;
}

struct Input {
  uint8_t options = 0;
  Action action = Action::Request;
  uint8_t room = 0;
  uint8_t sequence = 0;
  uint8_t limits = 0;
  Bytes rest;

  bool datagrams() const { return (options & OPTION_DATAGRAMS) != 0; }
  // Only a connection that is set up signs, and a server's packets can be signed only for one
  // request that the target knows.
  bool signs() const {
    return (options & OPTION_SIGNING) != 0 && action != Action::Negotiate &&
           action != Action::Create;
  }
  bool protects() const { return (options & OPTION_GSS) != 0; }
  // Under GSS a signature covers the wrapped payload, which the target does not know.
  bool goodSignatures() const {
    return signs() && (options & OPTION_GOOD_SIGNATURES) != 0 && action == Action::Request &&
           !protects();
  }
};

// The signature of a reply to the request that the target makes, for a packet as it stands.
class ReplySigner {
 public:
  ReplySigner(const Input& input) : signer_(kSessionKey) {
    const size_t requestLength =
        (input.datagrams() ? 0 : 24) + sizeof(WRQRequestHeader) + kRequestPayload.size();
    signer_.signRequest(input.sequence, lengthBytes(input.datagrams(), requestLength), kFunction,
                        kRequestPayload);
  }

  // A datagram ends with its signature, and a frame has it after its length.
  void signDatagram(Bytes& datagram) const {
    if (datagram.size() < sizeof(WRQReplyHeader) + kSignatureSize) return;
    const size_t end = datagram.size() - kSignatureSize;
    const Bytes signature =
        sign(lengthBytes(true, end), datagram, datagram.slice(sizeof(WRQReplyHeader), end - 8));
    std::copy(signature.begin(), signature.end(), datagram.begin() + end);
  }

  void signStream(Bytes& stream) const {
    for (size_t start = 0; start + kStreamHeaderSize + sizeof(WRQReplyHeader) <= stream.size();) {
      const uint32_t length = Parser{stream.slice(start + 4, 4)}.be32();
      if (length < kStreamHeaderSize + sizeof(WRQReplyHeader) || length > stream.size() - start)
        return;
      const Bytes frame = stream.slice(start, length);
      const Bytes header = frame.slice(kStreamHeaderSize);
      const Bytes signature =
          sign(frame.slice(4, 4), header, frame.slice(kStreamHeaderSize + sizeof(WRQReplyHeader)));
      std::copy(signature.begin(), signature.end(), stream.begin() + start + 8);
      start += length;
    }
  }

 private:
  static Bytes lengthBytes(bool datagram, size_t length) {
    return datagram ? Bytes{}.u32(length) : Bytes{}.be32(length);
  }

  // `header` starts with the reply header.
  Bytes sign(const Bytes& length, const Bytes& header, const Bytes& payload) const {
    return signer_.signReply(length, header[6], header[7], payload);
  }

  WrqSigner signer_;
};

// No action makes more than this many exchanges.
constexpr uint8_t kMostExchanges = 3;

// A reply that ends an exchange at once, by saying that the server has dropped the connection.
// One for each exchange ends a list of datagrams, so that no input waits for silence.
Bytes deadReply(const Input& input, uint8_t exchange) {
  return Bytes{}
      .u16(static_cast<uint16_t>(WrqType::Reply))
      .u8(input.sequence + exchange)
      .u8(kServerNumber & 0xFF)
      .u8(kServerTask)
      .u8(kServerNumber >> 8)
      .u8(0)
      .u8(kWrqDead);
}

void prepare(CONNECTION& connection, const Input& input) {
  const TransportType type = input.datagrams() ? TRANSPORT_UDP : TRANSPORT_TCP;
  connection.type = type;
  {
    const Lock lock{NCMiscSem};
    const TransportParameters& parameters = transportParameters(type);
    for (size_t i = 0; i < parameters.size(); ++i) connection.parameters[i] = parameters[i];
  }
  connection.parameters[PARM_RETRIES] = 1 + input.limits % 4;
  connection.parameters[PARM_MAX_ACKNOWLEDGEMENTS] = input.limits >> 2;
  connection.maxPacketSize = input.datagrams() ? kSmallestPacketSize : 64512;
  connection.receiveTimeoutMs = kPatienceMs;
  connection.baseRoundTripMs = kPatienceMs;
  connection.serverNumber = kServerNumber;
  connection.request = {.type = PacketType::Request,
                        .sequence = input.sequence,
                        .connectionLow = kServerNumber & 0xFF,
                        .task = kServerTask,
                        .connectionHigh = kServerNumber >> 8};
  if (input.signs()) {
    connection.flags |= CONN_SIGNING | CONN_AUTHENTICATED;
    connection.signing.restart(kSessionKey.data());
  }
  if (input.protects()) {
    static uint8_t securityContext;
    connection.gssContext = reinterpret_cast<gss_ctx_id_struct*>(&securityContext);
    connection.flags |=
        CONN_GSS_INTEGRITY |
        ((input.options & OPTION_GSS_CONFIDENTIAL) != 0 ? uint32_t{CONN_GSS_CONFIDENTIALITY} : 0U);
  }
}

// Puts the open protection in place of the library's for one input.
class ProtectionScope {
 public:
  explicit ProtectionScope(const Input& input) : wanted_(input.protects()) {
    if (!wanted_) return;
    setup().openProtection.confidential = (input.options & OPTION_GSS_CONFIDENTIAL) != 0;
    setup().openProtection.decrypted = setup().openProtection.refusable = 0;
    gssProvider = &setup().openProtection;
  }
  ~ProtectionScope() {
    if (wanted_) gssProvider = setup().provider;
  }

 private:
  bool wanted_;
};

// Fragments of the reply room, cut where the options say.
int32_t ask(CONNECTION& connection, const Input& input) {
  Bytes room(input.room);
  const size_t cut = input.room == 0 ? 0 : input.options % input.room;
  const NCFRAGMENT request{const_cast<uint8_t*>(kRequestPayload.data()), size32(kRequestPayload)};
  const std::array<NCFRAGMENT, 2> reply{
      {{room.data(), static_cast<uint32_t>(cut)},
       {room.data() + cut, static_cast<uint32_t>(room.size() - cut)}}};
  connection.request.function = kFunction;
  uint32_t length = UINT32_MAX;
  const int32_t result = ConnRequest(&connection, 1, &request, 2, reply.data(), &length, false);
  fuzz::require(length <= room.size());
  return result;
}

void act(CONNECTION& connection, const Input& input) {
  switch (input.action) {
    case Action::Request: ask(connection, input); break;
    case Action::Create: {
      connection.request.connectionLow = connection.request.connectionHigh = 0xFF;
      if (exchangeControlPacket(connection, PacketType::Create) == 0)
        fuzz::require(connection.serverNumber == connection.reply.connectionNumber());
      break;
    }
    case Action::Destroy: (void)exchangeControlPacket(connection, PacketType::Destroy); break;
    case Action::Negotiate:
      if (negotiate(connection) == 0)
        fuzz::require(connection.maxPacketSize >= kSmallestPacketSize);
      break;
    case Action::Idle:
      if (CheckDataSocket(&connection) == 0) {
        if (connection.broadcastWaiting) (void)GetBroadcastMessage(&connection);
        if (!connection.has(CONN_UNUSABLE)) ask(connection, input);
      }
      break;
    case Action::Broadcast: (void)GetBroadcastMessage(&connection); break;
  }
}

// Every reply that the connection takes has been checked: no one but the target can sign, and
// each reply that the open protection refuses, or that comes at another level, costs one.
void checkAccepted(const CONNECTION& connection, const Input& input) {
  const uint32_t accepted = connection.repliesReceived;
  const bool verifies = input.action != Action::Destroy;
  if (input.signs() && !input.goodSignatures() && verifies) fuzz::require(accepted == 0);
  const OpenProtection& protection = setup().openProtection;
  if (input.protects()) fuzz::require(accepted + protection.refusable <= protection.decrypted);
}

void runOnStream(const Input& input) {
  std::array ends{-1, -1};
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) != 0) return;
  const FileDescriptor server{ends[1]};
  CONNECTION connection;
  connection.socket.reset(ends[0]);
  prepare(connection, input);

  Bytes stream = input.rest;
  if (input.goodSignatures()) ReplySigner{input}.signStream(stream);
  if (send(server.get(), stream.data(), stream.size(), MSG_NOSIGNAL) != ssize_t(stream.size()))
    return;
  shutdown(server.get(), SHUT_WR);
  act(connection, input);
  checkAccepted(connection, input);
}

void runOnDatagrams(const Input& input) {
  DatagramSockets& sockets = *setup().datagrams;
  CONNECTION connection;
  connection.socket.reset(sockets.client.get());
  connection.server = addressOf(sockets.server);
  prepare(connection, input);

  const std::optional<ReplySigner> signer =
      input.goodSignatures() ? std::optional<ReplySigner>{input} : std::nullopt;
  const OVP_AddrBuf_t client = addressOf(sockets.client);
  const auto post = [&](const FileDescriptor& from, const Bytes& datagram) {
    sendto(from.get(), datagram.data(), datagram.size(), 0, &client.any, sizeof client.ipv4);
  };
  Parser parser{input.rest};
  try {
    while (parser.remaining() > 0) {
      const size_t length = std::min<size_t>(parser.u16(), 1500);
      const uint8_t sender = parser.u8();
      Bytes datagram = parser.raw(std::min(length, parser.remaining()));
      if (signer) signer->signDatagram(datagram);
      post(sender == 0 ? sockets.server : sockets.stranger, datagram);
    }
  } catch (const std::out_of_range&) {
  }
  for (uint8_t exchange = 0; exchange < kMostExchanges; ++exchange)
    post(sockets.server, deadReply(input, exchange));

  act(connection, input);
  checkAccepted(connection, input);
  (void)connection.socket.release();
  drain(sockets.client);
  drain(sockets.server);
  drain(sockets.stranger);
}

}  // namespace
}  // namespace vtx::test

using namespace vtx;
using namespace vtx::test;

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  setup().config.emplace(TestConfig::Settings{{"v2k.base.dclient.use-udp", "1"}});
  if (DSUtilInit(nullptr) != 0 || NCInit(nullptr) != 0) __builtin_trap();
  forcedTimeoutMs = kPatienceMs;
  setup().provider = gssProvider;
  setup().datagrams.emplace();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  Input input{.options = data[0],
              .action = static_cast<Action>((data[0] >> OPTION_ACTION_SHIFT) % 8 % 6),
              .room = data[1],
              .sequence = data[2],
              .limits = data[3],
              .rest = Bytes(data + 4, size - 4)};
  const ProtectionScope protection{input};
  input.datagrams() ? runOnDatagrams(input) : runOnStream(input);
  return 0;
}
