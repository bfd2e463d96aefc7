#include "comm/discovery/dns/request.h"

#include <netinet/in.h>

#include <algorithm>
#include <atomic>

#include "comm/ncbsock/plain_io.h"
#include "comm/ncbsock/socket_error.h"
#include "config/host/descriptor_wait.h"
#include "dsutil/bits.h"
#include "dsutil/files/file_descriptor.h"
#include "dsutil/output.h"
#include "vtx/crypto.h"

namespace vtx {
namespace {

constexpr uint16_t kDnsPort = 53;
constexpr size_t kSmallestBuffer = kDnsLengthSize + 512;

constexpr std::array<uint32_t, 3> kPassTimeoutsMs{2000, 4000, 8000};
constexpr uint32_t kDefaultUdpTimeoutMs = 100;
constexpr uint32_t kConnectSeconds = 4;
constexpr uint32_t kTcpSilenceMs = 2000;
constexpr uint32_t kTcpExchangeMs = 120'000;

constinit std::atomic<bool> disabled{false};

// One request and its reply, both in TCP form.
class DnsExchange {
 public:
  DnsExchange(const IAddress& server, ByteView request, ByteSpan reply)
      : server_(server), request_(request), reply_(reply) {}

  int32_t viaUdp(uint32_t timeoutMs) {
    VTX_TRY(open(SOCK_DGRAM));
    VTX_TRY(send(request_.subspan(kDnsLengthSize)));
    const Transfer received =
        receive(reply_.subspan(kDnsLengthSize), timeoutMs > 0 ? timeoutMs : kDefaultUdpTimeoutMs);
    if (received.error == ECONNREFUSED) return DSMakeError(ERR_UNREACHABLE_SERVER);
    VTX_TRY(SocketToDSError(received.error));
    storeBE16(reply_.data(), static_cast<uint16_t>(received.bytes));
    return validate(dnsMessageIn(reply_.data()));
  }

  int32_t viaTcp() {
    const Deadline deadline = Deadline::inMs(kTcpExchangeMs);
    VTX_TRY(open(SOCK_STREAM));
    VTX_TRY(send(request_));
    VTX_TRY(fill(reply_.first(kDnsLengthSize), deadline));

    const size_t announced = loadBE16(reply_.data());
    const ByteSpan room = reply_.subspan(kDnsLengthSize);
    const ByteSpan message = room.first(std::min(announced, room.size()));
    VTX_TRY(fill(message, deadline));
    VTX_TRY(validate(message));
    return message.size() == announced ? 0 : DSMakeError(ERR_INSUFFICIENT_BUFFER);
  }

 private:
  // A datagram socket is connected too, so that it receives from this server alone.
  int32_t open(int socketType) {
    if (disabled) return DSMakeError(ERR_UNREACHABLE_SERVER);
    socket_.reset(socket(AF_INET, socketType | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket_) return SocketToDSError(errno);

    const sockaddr_in peer{AF_INET, htons(kDnsPort), load<in_addr>(server_.address)};
    if (connect(socket_.get(), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0)
      return 0;
    const bool pending = errno == EINPROGRESS || errno == EINTR;
    return SocketToDSError(pending ? wait_for_connect(socket_.get(), kConnectSeconds) : errno);
  }

  int32_t send(ByteView bytes) {
    const iovec whole = piece(bytes);
    const Transfer sent =
        plainSend(socket_.get(), messageOf({&whole, 1}), 0, Deadline::inMs(kTcpSilenceMs));
    if (sent.error != 0 && sent.bytes > 0) return DSMakeError(ERR_UNREACHABLE_SERVER);
    return SocketToDSError(sent.error);
  }

  Transfer receive(ByteSpan room, uint32_t timeoutMs) {
    const iovec whole = piece(room);
    msghdr message = messageOf({&whole, 1});
    return plainReceive(socket_.get(), message, 0, room.size(), Deadline::inMs(timeoutMs));
  }

  int32_t fill(ByteSpan room, const Deadline& deadline) {
    while (!room.empty()) {
      if (disabled || deadline.passed()) return DSMakeError(ERR_UNREACHABLE_SERVER);
      const Transfer received = receive(room, kTcpSilenceMs);
      VTX_TRY(SocketToDSError(received.error));
      if (received.bytes == 0) return DSMakeError(ERR_REMOTE_FAILURE);
      room = room.subspan(received.bytes);
    }
    return 0;
  }

  int32_t validate(ByteView message) const {
    Reader request{dnsMessageIn(request_.data())};
    Reader reply{message};
    const DnsHeader asked = readDnsHeader(request);
    const DnsHeader answered = readDnsHeader(reply);

    const ByteView question = Reader{request}.rest();
    skipDnsName(request);
    const ByteView labels = question.first(question.size() - request.remaining() - 1);

    const bool valid = sameBytes(labels, reply.bytes(labels.size())) && reply.ok() &&
                       hasAny(answered.flags, DNS_HEADER_REPLY) &&
                       answered.identifier == asked.identifier &&
                       answered.questions == asked.questions;
    return valid ? 0 : DSMakeError(ERR_INVALID_RESPONSE);
  }

  const IAddress& server_;
  ByteView request_;
  ByteSpan reply_;
  FileDescriptor socket_;
};

// A reply must carry the identifier of its query. Drawn at random, it cannot be foreseen by one who
// would forge the reply without seeing the query.
int32_t drawIdentifier(uint16_t& identifier) { return ATGetRandom(sizeof identifier, &identifier); }

void writeRequest(Writer& request, uint32_t flags, uint16_t identifier,
                  const DnsQuestion& question) {
  DnsHeader header{.identifier = identifier, .questions = 1};
  if (hasAny(flags, DNS_REQUEST_RECURSE)) header.flags = DNS_HEADER_RECURSE;
  const ByteSpan length = request.reserve(kDnsLengthSize);
  writeDnsHeader(request, header);
  writeDnsQuestion(request, question);
  storeBE16(length.data(), static_cast<uint16_t>(request.offset() - kDnsLengthSize));
}

// Whether the outcome of a request shows the server to be of no use.
bool answeredBadly(int32_t result, const uint8_t* reply) {
  if (result != 0) return result == ERR_INVALID_RESPONSE || result == ERR_UNREACHABLE_SERVER;
  const DnsReplyCode code = dnsHeaderIn(reply).replyCode();
  return code == DnsReplyCode::NotImplemented || code == DnsReplyCode::Refused;
}

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t DNSClientInit() {
  disabled = false;
  return 0;
}

void DNSClientDisable() { disabled = true; }

void DNSClientExit() { DNSClientDisable(); }

int32_t DNSRequest(uint32_t flags, const IAddress* server, uint32_t timeoutMs, const char* name,
                   uint16_t type, uint16_t recordClass, uint32_t bufferSize, uint8_t* buffer) {
  uint16_t identifier = 0;
  VTX_TRY(drawIdentifier(identifier));
  std::array<uint8_t, kSmallestBuffer> storage;
  Writer request{storage};
  writeRequest(request, flags, identifier, {name, type, recordClass});
  VTX_TRY(request.error());
  if (bufferSize < kSmallestBuffer) return DSMakeError(ERR_INSUFFICIENT_BUFFER);
  if (!hasAny(flags, DNS_REQUEST_UDP | DNS_REQUEST_TCP) || server->length != kIPv4Length)
    return DSMakeError(ERR_INVALID_TRANSPORT);

  DnsExchange exchange{*server, request.written(), {buffer, bufferSize}};
  if (hasAny(flags, DNS_REQUEST_UDP)) {
    VTX_TRY(exchange.viaUdp(timeoutMs));
    if (!hasAny(dnsHeaderIn(buffer).flags, DNS_HEADER_TRUNCATED)) return 0;
  }
  return hasAny(flags, DNS_REQUEST_TCP) ? exchange.viaTcp() : 0;
}

int32_t DNSPathRequest(uint32_t flags, IAddress* path, const char* name, uint16_t type,
                       uint16_t recordClass, uint32_t bufferSize, uint8_t* buffer,
                       uint32_t* serverIndex) {
  for (const uint32_t timeoutMs : kPassTimeoutsMs) {
    for (IAddress* server = path; server->length != 0; ++server) {
      if (hasAny(server->flags, IADDRESS_ANSWERED_BADLY | IADDRESS_GIVEN_UP)) continue;
      const int32_t result =
          DNSRequest(flags, server, timeoutMs, name, type, recordClass, bufferSize, buffer);
      if (answeredBadly(result, buffer)) {
        server->flags |= IADDRESS_ANSWERED_BADLY;
      } else if (result != ERR_CONNECTION_TIMED_OUT) {
        if (result == 0) setIfWanted(serverIndex, static_cast<uint32_t>(server - path));
        return result;
      }
      server->flags |= bitsIf(timeoutMs == kPassTimeoutsMs.back(), IADDRESS_GIVEN_UP);
    }
  }
  return DSMakeError(ERR_ALL_REFERRALS_FAILED);
}
