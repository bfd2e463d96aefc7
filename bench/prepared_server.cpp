/*
 * Runs a proxy on loopback that answers repeated requests from memory, and a bare client that
 * replays recorded frames against it. One thread accepts connections and gives each a thread in
 * serve, which reads a frame, records it if asked, and sends what answerFor finds. answerFor goes
 * to the upstream server only for a request that it has not stored. Keys and answers are stored
 * with their sequence byte zeroed, and serve puts the caller's own byte back while sending.
 */
#include "bench/prepared_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace vtx::bench {
namespace {

// A TCP frame: a 4-byte mark and a big-endian length, then (no signature here) the packet header.
constexpr size_t kFrameHead = 8;
constexpr size_t kRequestHeader = 16;  // the request frame's own header, before the packet header
// The sequence byte follows a two-byte type, so it is at 18 in a request and at 10 in a reply,
// whose frame head is shorter.
constexpr size_t kRequestSequence = kRequestHeader + 2;
constexpr size_t kReplySequence = kFrameHead + 2;
constexpr size_t kReplyFrameSize = 16;
constexpr uint8_t kDestroy = 0x55;
constexpr uint8_t kReply = 0x33;
constexpr uint8_t kAcknowledgement = 0x99;

[[noreturn]] void fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// The bytes are read as unsigned, since a negative char would spread its sign over the higher
// bytes. 00 00 01 90 gives 400.
uint32_t be32(const char* bytes) {
  const auto* b = reinterpret_cast<const uint8_t*>(bytes);
  return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}

// False means an error or a connection that closed early, even halfway through. A size of zero
// succeeds without a recv, as a frame that is only a head needs.
bool receiveAll(int socket, char* into, size_t size) {
  while (size > 0) {
    const ssize_t got = recv(socket, into, size, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    into += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

// Works on a copy of the pieces, since a partial send moves their starts. The copy has room for
// four, and `count` must not exceed that.
bool sendAll(int socket, const iovec* pieces, int count) {
  std::array<iovec, 4> left{};
  std::copy_n(pieces, count, left.begin());
  iovec* next = left.data();
  while (count > 0) {
    const msghdr message{.msg_iov = next, .msg_iovlen = static_cast<size_t>(count)};
    // Without MSG_NOSIGNAL, a peer that has gone would raise SIGPIPE and could end the program
    // instead of returning an error.
    ssize_t sent = sendmsg(socket, &message, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0) return false;
    // With pieces of 10, 1 and 100 bytes and 50 sent, the first two are done, and the third goes
    // on at its byte 39 with 61 left.
    while (count > 0 && static_cast<size_t>(sent) >= next->iov_len) {
      sent -= static_cast<ssize_t>(next->iov_len);
      ++next;
      --count;
    }
    if (count > 0) {
      next->iov_base = static_cast<char*>(next->iov_base) + sent;
      next->iov_len -= static_cast<size_t>(sent);
    }
  }
  return true;
}

bool sendFrame(int socket, const Frame& frame) {
  const iovec piece{const_cast<char*>(frame.data()), frame.size()};
  return sendAll(socket, &piece, 1);
}

Frame withoutSequence(Frame frame, size_t offset) {
  if (frame.size() > offset) frame[offset] = 0;
  return frame;
}

// Port 0 lets the kernel choose a free port, which getsockname then reads back.
int listenOnLoopback(uint16_t& port) {
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) fail("socket");
  sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}};
  socklen_t length = sizeof address;
  if (bind(socket, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(socket, 64) != 0 ||
      getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    fail("listen");
  port = ntohs(address.sin_port);
  return socket;
}

// Keeps the kernel from holding a small frame back until earlier data is acknowledged, which would
// show up in the timings.
void noDelay(int socket) {
  const int on = 1;
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

}  // namespace

bool readFrame(int socket, Frame& frame) {
  frame.resize(kFrameHead);
  if (!receiveAll(socket, frame.data(), kFrameHead)) return false;
  const uint32_t length = be32(frame.data() + 4);
  // The length includes the head, so a smaller one would make the subtraction below wrap. The
  // upper limit of 64 MiB is checked before the resize allocates anything.
  if (length < kFrameHead || length > (64u << 20)) return false;
  frame.resize(length);
  return receiveAll(socket, frame.data() + kFrameHead, length - kFrameHead);
}

int connectToLoopback(uint16_t port) {
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) fail("socket");
  const sockaddr_in address{
      .sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {htonl(INADDR_LOOPBACK)}};
  if (connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(socket);
    fail("connect");
  }
  noDelay(socket);
  return socket;
}

// The socket listens before the thread starts, so a client may connect as soon as the constructor
// returns; the kernel queues it until accept takes it.
PreparedServer::PreparedServer(uint16_t upstreamPort) : upstreamPort_(upstreamPort) {
  listener_ = listenOnLoopback(port_);
  acceptor_ = std::thread([this] { accept(); });
}

// The order matters. Shutting the listener down wakes the acceptor, and once that is joined no
// client can be added. Shutting the client sockets down then ends the reads in serve, and the
// descriptors are closed only after the threads that use them are joined.
PreparedServer::~PreparedServer() {
  shutdown(listener_, SHUT_RDWR);
  acceptor_.join();
  close(listener_);
  {
    const std::lock_guard locked{clientsMutex_};
    for (const int socket : clientSockets_) shutdown(socket, SHUT_RDWR);
  }
  for (std::thread& client : clients_) client.join();
  for (const int socket : clientSockets_) close(socket);
  if (upstream_ >= 0) close(upstream_);
}

void PreparedServer::record(bool on) {
  const std::lock_guard locked{recordMutex_};
  recording_ = on;
}

// Leaves an empty list behind, so the next recording does not begin with old frames.
std::vector<Frame> PreparedServer::takeRecorded() {
  const std::lock_guard locked{recordMutex_};
  return std::exchange(recorded_, {});
}

void PreparedServer::accept() {
  for (;;) {
    const int socket = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0 && errno == EINTR) continue;
    if (socket < 0) return;
    noDelay(socket);
    const std::lock_guard locked{clientsMutex_};
    // The socket of an ended connection stays open and listed until the destructor, so its number
    // cannot pass to another descriptor in the meantime.
    clientSockets_.push_back(socket);
    clients_.emplace_back([this, socket] { serve(socket); });
  }
}

void PreparedServer::serve(int socket) {
  Frame request;
  while (readFrame(socket, request)) {
    // 22 bytes are the least that holds the four header bytes echoed below. A shorter frame ends
    // the connection's thread.
    if (request.size() < kRequestSequence + 4) return;
    {
      // The frame is recorded before its answer goes out, so a caller that has its reply will find
      // the request in the list.
      const std::lock_guard locked{recordMutex_};
      if (recording_) recorded_.push_back(request);
    }
    char sequence = request[kRequestSequence];
    // Answered here and not passed on, as all clients share one upstream connection, which has to
    // outlive each of theirs.
    if (static_cast<uint8_t>(request[kRequestHeader]) == kDestroy) {
      // The reply header echoes the request's: type, sequence, connection, task, connection.
      Frame reply{"tWrQ\0\0\0\x10", kFrameHead};
      reply.append({char(kReply), char(kReply)});
      reply.append(request, kRequestSequence, 4);
      reply.append(2, '\0');
      if (!sendFrame(socket, reply)) return;
      continue;
    }
    const Frame* answer = answerFor(request);
    if (answer == nullptr) return;
    // Other threads may be sending the same stored answer, so it is not patched: bytes 0 to 9 go
    // out, then the caller's sequence byte, then the rest from byte 11.
    const iovec pieces[] = {{const_cast<char*>(answer->data()), kReplySequence},
                            {&sequence, 1},
                            {const_cast<char*>(answer->data()) + kReplySequence + 1,
                             answer->size() - kReplySequence - 1}};
    if (!sendAll(socket, pieces, 3)) return;
  }
}

// Returns null if the upstream exchange fails. The pointer stays usable without a lock because
// stored answers are not changed or erased here. Two threads that miss the same key both go
// upstream, one after the other, and try_emplace keeps the first answer.
const Frame* PreparedServer::answerFor(const Frame& request) {
  Frame key = withoutSequence(request, kRequestSequence);
  {
    const std::shared_lock found{answersMutex_};
    if (auto answer = answers_.find(key); answer != answers_.end()) return &answer->second;
  }

  // Held over the send and the reply, so that the replies of two requests cannot be mixed up.
  const std::lock_guard upstream{upstreamMutex_};
  if (upstream_ < 0) upstream_ = connectToLoopback(upstreamPort_);
  Frame forwarded = request;
  // The upstream connection has a sequence of its own, since the requests of several clients, each
  // with its own numbering, are interleaved on it.
  forwarded[kRequestSequence] = static_cast<char>(upstreamSequence_);
  if (!sendFrame(upstream_, forwarded)) return nullptr;
  Frame reply;
  // An acknowledgement is not the answer yet, so it is dropped and the next frame read.
  do {
    if (!readFrame(upstream_, reply) || reply.size() < kReplyFrameSize) return nullptr;
  } while (static_cast<uint8_t>(reply[kFrameHead]) == kAcknowledgement);
  ++upstreamSequence_;
  ++forwarded_;

  const std::unique_lock adding{answersMutex_};
  // References into an unordered_map stay valid as it grows.
  return &answers_.try_emplace(std::move(key), withoutSequence(std::move(reply), kReplySequence))
              .first->second;
}

BareClient::BareClient(uint16_t port, Receiving receiving)
    : socket_(connectToLoopback(port)), receiving_(receiving), reply_(1 << 16) {}

BareClient::~BareClient() { close(socket_); }

// Sends each recorded frame with this connection's own sequence byte and waits for its reply
// before the next. The other bytes stay as recorded, so the server finds its stored answer.
void BareClient::exchange(const std::vector<Frame>& requests) {
  for (const Frame& request : requests) {
    const char sequence = static_cast<char>(sequence_++);
    const iovec pieces[] = {{const_cast<char*>(request.data()), kRequestSequence},
                            {const_cast<char*>(&sequence), 1},
                            {const_cast<char*>(request.data()) + kRequestSequence + 1,
                             request.size() - kRequestSequence - 1}};
    if (!sendAll(socket_, pieces, 3)) fail("send");
    receiving_ == Receiving::Greedy ? receiveGreedily(sequence) : receiveStepwise(sequence);
  }
}

// Asks for as much as the buffer holds, so a small reply can arrive in one recv. `length` is just
// the head's size until the head is in: a reply of 400 bytes that comes as 300 and 100 takes two
// rounds. Bytes beyond the frame make `got` differ from `length` and are refused.
void BareClient::receiveGreedily(char sequence) {
  size_t got = 0;
  size_t length = kFrameHead;
  while (got < length) {
    const ssize_t now = recv(socket_, reply_.data() + got, reply_.size() - got, 0);
    if (now < 0 && errno == EINTR) continue;
    if (now <= 0) fail("recv");
    got += static_cast<size_t>(now);
    if (got >= kFrameHead) length = be32(reply_.data() + 4);
    if (length > reply_.size()) reply_.resize(length);
  }
  if (length < kReplyFrameSize || got != length || reply_[kReplySequence] != sequence)
    throw std::runtime_error("not a reply to the request");
}

// Takes at least three system calls for a reply: a poll, a recv for the head and another for the
// rest. The timeout covers only the wait for the first bytes.
void BareClient::receiveStepwise(char sequence) {
  constexpr int kTimeoutMs = 10000;
  pollfd wait{.fd = socket_, .events = POLLIN};
  if (poll(&wait, 1, kTimeoutMs) != 1) fail("poll");
  if (!receiveAll(socket_, reply_.data(), kFrameHead)) fail("recv");
  const size_t length = be32(reply_.data() + 4);
  if (length < kReplyFrameSize) throw std::runtime_error("not a reply frame");
  if (length > reply_.size()) reply_.resize(length);
  if (!receiveAll(socket_, reply_.data() + kFrameHead, length - kFrameHead)) fail("recv");
  if (reply_[kReplySequence] != sequence) throw std::runtime_error("not a reply to the request");
}

}  // namespace vtx::bench
