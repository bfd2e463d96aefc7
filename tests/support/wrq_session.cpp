/*
 * Runs one client's connection on a thread of its own. The loop in run() takes posted actions
 * first, then frames from a stream; datagrams arrive as posted actions too. Either way a packet is
 * parsed and checked, recorded, answered and sent or given to a fault, and changes of key,
 * protection or TLS wait until the reply has gone. An exception on the way is recorded as a
 * violation and ends the connection. Other threads reach a session through post, cut and stop,
 * with mutex_ guarding the queue and the end.
 */
#include "tests/support/wrq_session.h"

#include <poll.h>

#include <algorithm>
#include <stdexcept>

#include <openssl/ssl.h>

namespace vtx::test {
namespace {

constexpr size_t kSignatureSize = 8;
// Two bytes of type, then sequence, low byte of the connection, task, high byte of the connection,
// and function. A reply has completion and status in place of the function.
constexpr size_t kRequestHeaderSize = 7;
constexpr size_t kReplyHeaderSize = 8;
constexpr size_t kFrameStartSize = 8;  // the mark and the length
constexpr size_t kLargestFrame = 0x10000;
// The first number is 258, whose two bytes differ; numbers run up to 0xFFFE and then start again
// from here.
constexpr size_t kFirstNumber = 0x0102;

void require(bool condition, const char* violation) {
  if (!condition) throw std::runtime_error{violation};
}

}  // namespace

WrqSession::WrqSession(WrqScript& script, TransportType transport, FileDescriptor socket,
                       std::optional<sockaddr_in> peer)
    : script_(script),
      transport_(transport),
      socket_(std::move(socket)),
      peer_(peer),
      number_(kFirstNumber + script.totalConnections++ % (0xFFFF - kFirstNumber)) {
  ++script_.openConnections;
  // Started last, because the thread uses the members at once.
  thread_ = std::thread{[this] { run(); }};
}

// Queues an action for the session's thread. If the session has ended, the promise is dropped
// here, so wait() on the future returns at once, though get() would throw.
std::future<void> WrqSession::post(std::function<void(WrqConnection&)> action) {
  std::promise<void> done;
  std::future<void> future = done.get_future();
  const std::lock_guard lock{mutex_};
  if (!ended_) posted_.emplace_back(std::move(action), std::move(done));
  bell_.ring();
  return future;
}

void WrqSession::postDatagram(Bytes datagram) {
  post([this, bytes = std::move(datagram)](WrqConnection&) { receiveDatagram(bytes); });
}

// Must be called from another thread, since a thread cannot join itself. The cut comes first, or
// the join could wait for an idle client.
void WrqSession::stop() {
  cut();
  if (thread_.joinable()) thread_.join();
}

bool WrqSession::serves(const sockaddr_in& peer) const {
  // A closing session no longer claims its peer, so the next datagram from there gets a new
  // session.
  return !closing_ && peer_ && peer_->sin_port == peer.sin_port &&
         peer_->sin_addr.s_addr == peer.sin_addr.s_addr;
}

Bytes WrqSession::packet(WrqType type, const WrqReply& reply, int sequenceShift) {
  Bytes header;
  header.u16(static_cast<uint16_t>(type)).u8(request_.sequence + sequenceShift);
  header.u8(number_).u8(request_.task).u8(number_ >> 8).u8(reply.completion).u8(reply.status);
  const bool wraps = protection_ && type == WrqType::Reply;
  const Bytes payload = wraps ? protection_->wrap(header, reply.payload) : reply.payload;

  // Only what is sent while a request is served gets signed; a watchdog from a posted action does
  // not.
  const bool signing = serving_ && signs();
  const size_t size = kReplyHeaderSize + payload.size();
  // A stream's length counts the whole frame, while the UDP length is never sent and only enters
  // the signature. For a signed reply with 4 bytes of payload they are 28 and 12.
  const Bytes length = peer_
                           ? Bytes{}.u32(size)
                           : Bytes{}.be32(kFrameStartSize + (signing ? kSignatureSize : 0) + size);
  const Bytes signature =
      signing ? signer_->signReply(length, reply.completion, reply.status, payload) : Bytes{};
  // The signature trails a datagram, but on a stream it stands before the header.
  if (peer_) return header.raw(payload).raw(signature);
  return Bytes{}.chars("tWrQ").raw(length).raw(signature).raw(header).raw(payload);
}

void WrqSession::send(const Bytes& bytes) {
  if (closing_) return;
  if (tls_) {
    SSL_write(tls_.get(), bytes.data(), static_cast<int>(bytes.size()));
  } else {
    const auto* peer = peer_ ? reinterpret_cast<const sockaddr*>(&*peer_) : nullptr;
    sendto(socket_.get(), bytes.data(), bytes.size(), 0, peer, peer_ ? sizeof *peer_ : 0);
  }
}

void WrqSession::pause(std::chrono::milliseconds time) {
  std::unique_lock lock{mutex_};
  // cut() sets closing_ under this mutex, so the wake-up cannot fall between the test and the
  // sleep.
  closed_.wait_for(lock, time, [this] { return closing_.load(); });
}

void WrqSession::cut() {
  const std::lock_guard lock{mutex_};
  closing_ = true;
  closed_.notify_all();
  bell_.ring();
  // Wakes a read that is blocked on the stream, while the descriptor stays open for the thread
  // using it. UDP sessions share one socket, so a shutdown there would hit the others.
  if (!peer_) shutdown(socket_.get(), SHUT_RDWR);
}

void WrqSession::run() {
  try {
    while (!closing_) step();
  } catch (const std::exception& error) {
    // Comes before cut(), after which send() does nothing.
    reject(error.what());
  }
  cut();
  forgetStates();
  --script_.openConnections;
  const std::lock_guard lock{mutex_};
  // Dropping the promises releases anyone who waits for these actions. ended_ changes under the
  // same lock, so post() cannot queue another behind it.
  posted_.clear();
  ended_ = true;
  script_.listenerBell.ring();
}

void WrqSession::step() {
  if (runPosted()) return;
  pollfd watched[] = {{bell_.descriptor(), POLLIN}, {peer_ ? -1 : socket_.get(), POLLIN}};
  // TLS may hold decrypted bytes that the socket no longer shows as readable; poll would then
  // sleep on data already here.
  const bool buffered = tls_ && SSL_pending(tls_.get()) > 0;
  if (!buffered) poll(watched, std::size(watched), -1);
  if (watched[0].revents != 0) {
    // The next step looks at the queue again. post() queues before it rings, so nothing is missed.
    bell_.silence();
  } else if (buffered || watched[1].revents != 0) {
    receiveFrame();
  }
}

bool WrqSession::runPosted() {
  std::unique_lock lock{mutex_};
  if (posted_.empty()) return false;
  auto [action, done] = std::move(posted_.front());
  posted_.pop_front();
  // The action may call pause() or cut(), which take this mutex.
  lock.unlock();
  action(*this);
  applyChanges();
  // Set after applyChanges(), so whoever waits finds a new session key already in force.
  done.set_value();
  return true;
}

void WrqSession::reject(const std::string& violation) {
  {
    const std::lock_guard lock{script_.mutex};
    script_.violations.push_back(violation);
  }
  // A client on UDP has no other way to learn that it is waiting in vain.
  protection_.reset();
  // Protection is gone by now, so this notice travels unwrapped.
  if (peer_) send(packet(WrqType::Reply, {.status = kWrqDead}));
}

// Nothing, and the end of the connection, when the client has gone.
std::optional<Bytes> WrqSession::read(size_t count) {
  // A stream may deliver fewer bytes than asked for, so this reads on until the count is reached.
  Bytes bytes(count);
  for (size_t filled = 0; filled < count;) {
    const int left = static_cast<int>(count - filled);
    const ssize_t got = tls_ ? SSL_read(tls_.get(), &bytes[filled], left)
                             : recv(socket_.get(), &bytes[filled], left, 0);
    if (got <= 0) {
      cut();
      return std::nullopt;
    }
    filled += got;
  }
  return bytes;
}

void WrqSession::receiveFrame() {
  std::optional<Bytes> frame = read(kFrameStartSize);
  if (!frame) return;
  // Requests are marked DmdT; a client's frame with the server's own mark is taken as a watchdog
  // answer.
  const bool watchdogAnswer = frame->slice(0, 4) == Bytes{}.chars("tWrQ");
  require(watchdogAnswer || frame->slice(0, 4) == Bytes{}.chars("DmdT"), "no frame mark");
  const Bytes length = frame->slice(4);
  const size_t size = Parser{length}.be32();
  // The length includes the 8 bytes already read, so 9 is the least allowed. The upper bound is
  // checked before room for the rest is allocated.
  require(size > kFrameStartSize && size <= kLargestFrame, "impossible frame length");

  const std::optional<Bytes> rest = read(size - kFrameStartSize);
  if (!rest) return;
  frame->raw(*rest);
  if (watchdogAnswer) return noteWatchdogAnswer(*frame);

  Parser parser{*rest};
  require(parser.be32() == 1, "wrong frame version");
  request_ = {.wire = *frame, .maxReplyLength = parser.be32()};
  const Bytes signature = parser.raw(signs() ? kSignatureSize : 0);
  parse(parser.rest(), signature, length);
  serve();
}

void WrqSession::receiveDatagram(const Bytes& datagram) {
  const auto type = static_cast<WrqType>(Parser{datagram}.u16());
  if (type == WrqType::Watchdog) return noteWatchdogAnswer(datagram);

  // The same bytes as the latest request mean a resend, which serve() answers with the kept reply.
  if (datagram == request_.wire) {
    request_.resent = true;
  } else {
    // A new client may have the port of one that left without a word.
    if (type == WrqType::Create) startOver();
    request_ = {.wire = datagram};
    // A signed datagram of 30 bytes splits into 22 and a signature of 8. The inner min keeps one
    // shorter than 8 from wrapping below zero.
    const size_t size =
        datagram.size() - std::min(datagram.size(), signs() ? kSignatureSize : size_t{0});
    parse(datagram.slice(0, size), datagram.slice(size), Bytes{}.u32(size));
  }
  serve();
}

void WrqSession::startOver() {
  signer_.reset();
  protection_.reset();
  forgetStates();
}

void WrqSession::noteWatchdogAnswer(const Bytes& answer) {
  const std::lock_guard lock{script_.mutex};
  script_.watchdogAnswers.push_back(answer);
}

void WrqSession::parse(const Bytes& packet, const Bytes& signature, const Bytes& length) {
  Parser parser{packet};
  request_.type = static_cast<WrqType>(parser.u16());
  request_.sequence = parser.u8();
  request_.connection = parser.u8();
  request_.task = parser.u8();
  request_.connection |= parser.u8() << 8;
  request_.function = parser.u8();
  request_.payload = parser.rest();
  request_.tls = tls();
  request_.isSigned = signs();

  // Checked over the payload as it travelled, so before it is unwrapped.
  require(!signs() || signature == signer_->signRequest(request_.sequence, length,
                                                        request_.function, request_.payload),
          "wrong signature");
  // A client whose create failed destroys a connection whose number it never learnt.
  require(request_.connection == number_ || request_.type == WrqType::Create ||
              request_.type == WrqType::Destroy,
          "wrong connection number");
  if (protection_)
    request_.payload = protection_->unwrap(packet.slice(0, kRequestHeaderSize), request_.payload);
}

// Returns what the request is due: a fault, if any, or its loss.
WrqSession::Due WrqSession::record() {
  const std::lock_guard lock{script_.mutex};
  if (script_.options.record) script_.requests.push_back(request_);
  // Counts the packet first, so numbering starts at 1, and a resent datagram counts as well.
  if (script_.losses.erase(++script_.packetCount) > 0) return {.lost = true};
  // A fault for one packet leaves the map when it is used; the standing one serves packets without
  // their own.
  const auto due = script_.faults.extract(script_.packetCount);
  return {due ? due.mapped() : script_.standingFault};
}

void WrqSession::serve() {
  const auto [fault, lost] = record();
  if (lost) {
    // A datagram that comes again is then a new one; a stream has a gap that nothing mends.
    request_.wire.clear();
    if (!peer_) cut();
    return;
  }
  serving_ = true;
  // A resent request skips the handler, so its effects do not happen twice.
  if (!request_.resent) reply_ = packet(WrqType::Reply, answer());
  fault ? (*fault)(*this, request_, reply_) : send(reply_);
  serving_ = false;

  if (request_.type == WrqType::Destroy) cut();
  // The reply to LeaveTls has still gone through TLS, and the one to StartTls in the clear,
  // because both switches come after sending.
  if (request_.type == WrqType::LeaveTls) tls_.reset();
  if (request_.type == WrqType::StartTls && offersTls()) startTls();
  applyChanges();
}

WrqReply WrqSession::answer() {
  switch (request_.type) {
    case WrqType::Create:
    case WrqType::Destroy:
    case WrqType::LeaveTls: return {};
    case WrqType::StartTls: return {.completion = offersTls() ? uint8_t{0} : kWrqUnsupported};
    default: require(request_.type == WrqType::Request, "unknown packet type");
  }
  if (request_.function == kWrqNegotiate) return negotiate();

  std::unique_lock lock{script_.mutex};
  const std::shared_ptr<WrqHandler> handler = script_.handler;
  // Handlers run unlocked, so they can use the server's methods and do not hold up other
  // connections.
  lock.unlock();
  return handler ? (*handler)(*this, request_) : WrqReply{request_.payload};
}

WrqReply WrqSession::negotiate() {
  Parser proposal{request_.payload};
  // The smaller side wins: a proposal of 8192 against the default 4096 gives 4096.
  const uint16_t size = std::min(proposal.be16(), script_.options.packetSize);
  signingNegotiated_ = (proposal.u8() & kWrqSigning) != 0;
  return {Bytes{}.be16(size).u16(0).u8(script_.options.negotiationFlags)};
}

void WrqSession::startTls() {
  tls_.reset(SSL_new(script_.options.tls.get()), SSL_free);
  // The handshake runs on this thread and blocks it until the client has done its part.
  if (SSL_set_fd(tls_.get(), socket_.get()) == 1 && SSL_accept(tls_.get()) == 1) return;
  // The socket stays open, so that it shows when a client goes on in the clear.
  tls_.reset();
}

void WrqSession::applyChanges() {
  // An absent key means no change, an empty one ends signing. The exchange makes each change apply
  // once.
  if (const std::optional<Bytes> key = std::exchange(nextKey_, std::nullopt)) {
    signer_.reset();
    if (!key->empty()) signer_.emplace(*key);
  }
  // The outer optional tells whether a change is due; the pointer inside may be null, which
  // removes the protection.
  if (nextProtection_) protection_ = *std::exchange(nextProtection_, std::nullopt);
}

}  // namespace vtx::test
