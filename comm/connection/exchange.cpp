#include "comm/connection/exchange.h"

#include <cerrno>

#include "comm/connection/clearing.h"
#include "comm/connection/connection.h"
#include "comm/connection/connection_trace.h"
#include "comm/connection/framing.h"
#include "comm/ncbsock/socket_error.h"
#include "comm/statistics/resolve_times.h"
#include "config/host/error_mapping.h"
#include "dsutil/host/events.h"
#include "dsutil/host/hooks.h"
#include "dsutil/net/port_ip.h"
#include "dsutil/output.h"
#include "dsutil/time/clock.h"

namespace vtx {
namespace {

constexpr uint32_t kRequestTimeLimitSeconds = 7200;
constexpr uint32_t kTimeoutStepMs = 500;
constexpr uint32_t kBackOffFactor = 4;
constexpr uint32_t kShortestWaitMs = 100;
constexpr uint32_t kAcknowledgementsPerTrace = 5;
constexpr uint32_t kResponseSampleScale = 6000;

class Exchange {
 public:
  Exchange(CONNECTION& connection, bool setUp)
      : connection_(connection), setUp_(setUp), waitMs_(connection.receiveTimeoutMs) {}
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;
  ~Exchange() { connection_.envelope.reset(); }

  int32_t run(Fragments request, Fragments reply);
  uint32_t replyLength() const { return replyLength_; }

 private:
  // What one wait brought.
  enum class Arrival { Reply, Acknowledgement, Stray, Silence, Failure };

  void sign();
  int32_t converse();
  bool mayGoOn() const;
  bool send();
  Arrival receiveFrame();
  Arrival receiveDatagram();
  bool answersRequest(size_t received) const;
  Arrival classifyAnswer() const;
  bool noteBroadcast();
  void noteStrayFrame();
  bool noteAcknowledgement();
  bool noteSilence();
  int32_t verify();
  int32_t unwrap();
  int32_t accept();
  void traceAcknowledgements() const;
  void breakConnection();

  bool sending(PacketType type) const { return connection_.request.type == type; }
  uint32_t secondsSinceStart() const { return TMSecondsUp() - start_; }

  CONNECTION& connection_;
  const bool setUp_;
  const uint32_t start_ = TMSecondsUp();
  uint32_t waitMs_;
  int32_t triesLeft_ = connection_.parameters[PARM_RETRIES];
  int32_t acknowledgements_ = 0;
  bool mustSend_ = true;
  bool sawBadResponse_ = false;
  bool transportFailed_ = false;
  PacketLayout layout_;
  SecretArray<kSignedPayloadSize> signingRoom_;
  uint32_t received_ = 0;
  uint32_t replyLength_ = 0;
};

int32_t Exchange::run(Fragments request, Fragments reply) {
  connection_.lastAccess = start_;
  int32_t result = layout_.build(connection_, request, reply);
  if (result == 0) result = converse();
  if (result == 0) result = verify();
  if (result == 0) result = unwrap();
  if (result == 0) result = accept();

  if (result != 0 && !transportFailed_) {
    traceConnection("ConnRequest: %E, server conn %d.", result, connection_.serverNumber);
  }
  traceAcknowledgements();
  if (transportFailed_) breakConnection();
  return result;
}

// The reply list grows by room for the signature of a datagram, or for the signed bytes of a frame
// that is longer than the caller expects.
void Exchange::sign() {
  const Pieces body = layout_.requestBody();
  ConnSignRequest(&connection_, size32(body), body.data(),
                  static_cast<uint32_t>(layout_.request.length()));
  if (!layout_.stream) layout_.request.add(connection_.requestFrame.signature);
  layout_.reply.add(
      ByteView{signingRoom_}.first(layout_.stream ? kSignedPayloadSize : kSignatureSize));
}

int32_t Exchange::converse() {
  if (layout_.signs) sign();
  for (bool alive = true; alive;) {
    if (triesLeft_ <= 0) {
      traceConnection("ConnRequest: exceeded retry count to %*.*a, %e.", connection_.address(),
                      ERR_TRANSPORT_FAILURE);
      break;
    }
    if (!connection_.has(CONN_LOCAL) && DSAgentClosing()) return DSMakeError(ERR_DS_AGENT_CLOSING);
    if (!mayGoOn() || (std::exchange(mustSend_, false) && !send())) break;

    uint32_t markSeconds = 0;
    uint32_t markMilliseconds = 0;
    TMHiResTime(&markSeconds, &markMilliseconds);
    connection_.reply = {};
    switch (layout_.stream ? receiveFrame() : receiveDatagram()) {
      case Arrival::Reply: return 0;
      case Arrival::Acknowledgement: alive = noteAcknowledgement(); break;
      case Arrival::Stray:
        SetDeltaConnectionTimeout(&connection_, markSeconds, markMilliseconds, &waitMs_);
        break;
      case Arrival::Silence: alive = noteSilence(); break;
      case Arrival::Failure: alive = false; break;
    }
  }
  transportFailed_ = true;
  return DSMakeError(ERR_TRANSPORT_FAILURE);
}

bool Exchange::mayGoOn() const {
  return connection_.has(CONN_LOCAL) ||
         (!shuttingDown && !DSUnloading() && secondsSinceStart() <= kRequestTimeLimitSeconds);
}

bool Exchange::send() {
  ++connection_.requestsSent;
  connection_.requestBytes += static_cast<uint32_t>(layout_.request.length());
  const uint32_t limitMs = sending(PacketType::Destroy) ? waitMs_ : patienceMs(connection_);
  const Transfer sent =
      connection_.channel().send(layout_.request.pieces(), Deadline::inMs(limitMs),
                                 layout_.stream ? nullptr : &connection_.server);
  if (sent.error != 0) {
    traceConnection("ConnRequest: send %E on %s inconn %d, %*.*a", SocketToDSError(sent.error),
                    connection_);
  }
  return sent.error == 0;
}

Exchange::Arrival Exchange::receiveFrame() {
  const Pieces room = layout_.reply.pieces();
  const int32_t error = RecvStream(connection_.socket.get(), room.data(), size32(room), &received_,
                                   layout_.signs, waitMs_, &connection_);
  if (error != 0) {
    traceConnection("ConnRequest: receive %E on %s inconn %d, %*.*a", error, connection_);
    if (error == ERR_INVALID_RESPONSE) connection_.flags |= CONN_BAD_FRAME;
    return Arrival::Failure;
  }
  if (received_ == 0) return Arrival::Silence;
  if (answersRequest(received_)) return classifyAnswer();
  noteStrayFrame();
  return Arrival::Stray;
}

// Anyone can send a datagram, so none reaches the caller's pieces before its header was looked at.
Exchange::Arrival Exchange::receiveDatagram() {
  const Channel channel = connection_.channel();
  const Deadline deadline = Deadline::inMs(waitMs_);
  const auto failure = [](int error) {
    return error == ETIMEDOUT ? Arrival::Silence : Arrival::Failure;
  };
  if (const int error = channel.await(deadline); error != 0) return failure(error);

  OVP_AddrBuf_t sender{};
  const Transfer peeked = channel.peek(imageOf(connection_.reply), deadline, &sender);
  if (peeked.error != 0 && peeked.error != ENOBUFS) return failure(peeked.error);
  if (!answersRequest(peeked.bytes) || !connection_.leadsTo(sender)) {
    noteBroadcast();
    const int32_t error = DiscardPacket(&connection_);
    return error == 0 || error == ERR_CONNECTION_TIMED_OUT ? Arrival::Stray : Arrival::Failure;
  }

  const Transfer taken = channel.receive(layout_.reply.pieces(), deadline);
  if (taken.error != 0) return failure(taken.error);
  received_ = static_cast<uint32_t>(taken.bytes);
  return answersRequest(received_) ? classifyAnswer() : Arrival::Stray;
}

bool Exchange::answersRequest(size_t received) const {
  const WRQRequestHeader& request = connection_.request;
  const WRQReplyHeader& reply = connection_.reply;
  const bool sameConnection = reply.connectionLow == request.connectionLow &&
                              reply.connectionHigh == request.connectionHigh;
  return received >= layout_.replyHeaderBytes() && reply.sequence == request.sequence &&
         (sameConnection || sending(PacketType::Create)) &&
         (reply.type == PacketType::Reply || reply.type == PacketType::StillWorking);
}

Exchange::Arrival Exchange::classifyAnswer() const {
  if (hasAny(connection_.reply.status, kStatusConnectionDead)) return Arrival::Failure;
  return connection_.reply.type == PacketType::Reply ? Arrival::Reply : Arrival::Acknowledgement;
}

bool Exchange::noteBroadcast() {
  if (connection_.reply.type != PacketType::BroadcastWaiting) return false;
  traceConnection("ConnRequest: broadcast packet waiting.");
  connection_.broadcastWaiting = true;
  return true;
}

void Exchange::noteStrayFrame() {
  if (noteBroadcast()) return;
  const WRQRequestHeader& request = connection_.request;
  const WRQReplyHeader& reply = connection_.reply;
  if (reply.sequence != request.sequence) {
    traceConnection("ConnRequest: received bad seq %u, expected %u, server conn %d, %*.*a.",
                    reply.sequence, request.sequence, connection_.serverNumber,
                    connection_.address());
  } else if (reply.type == PacketType::Watchdog) {
    traceConnection("ConnRequest: discarded watchdog packet on %s inconn %d, %*.*a", connection_);
    ++connection_.watchdogsMissed;
  } else {
    sawBadResponse_ = true;
    traceConnection("ConnRequest: discarded bad response, on %s inconn %d, %*.*a", connection_);
    traceConnection("%*D%*D", uint32_t{sizeof reply}, &reply, uint32_t{sizeof request}, &request);
  }
}

bool Exchange::noteAcknowledgement() {
  const int32_t allowed = connection_.parameters[PARM_MAX_ACKNOWLEDGEMENTS];
  if (++acknowledgements_ > allowed) return false;
  if (acknowledgements_ % kAcknowledgementsPerTrace == 0 || traceRIPs != 0) {
    traceConnection(
        "ConnRequest: received %lu RIPs from %*.*a and still going . . .( %d rips before death)",
        acknowledgements_, connection_.address(), allowed - acknowledgements_);
  }
  triesLeft_ = connection_.parameters[PARM_RETRIES];
  return true;
}

bool Exchange::noteSilence() {
  traceConnection("ConnRequest: timed out after %u ms on %s inconn %d, %*.*a", waitMs_,
                  connection_);
  if (sending(PacketType::Destroy)) return false;

  const uint32_t forcedMs = forcedTimeoutMs;
  const uint32_t nextMs = forcedMs != 0 ? forcedMs : kBackOffFactor * connection_.receiveTimeoutMs;
  traceConnection(
      "ConnRequest: Received zero sized response. Setting %d timeout, retriesAvailable: %d", nextMs,
      triesLeft_);
  ConnSetReceiveTimeOut(&connection_, nextMs, forcedMs != 0);
  waitMs_ = connection_.receiveTimeoutMs;
  --triesLeft_;
  mustSend_ = !layout_.stream;
  return true;
}

// The server has forgotten the key by the time it answers a destroy packet.
int32_t Exchange::verify() {
  if (!layout_.signs || sending(PacketType::Destroy)) return 0;
  if (!layout_.stream) {
    const Pieces datagram = layout_.reply.pieces();
    VTX_TRY(ConnRemoveDataGramSignature(size32(datagram), datagram.data(),
                                        connection_.replyFrame.signature.data(), &received_));
  }
  const Pieces body = layout_.replyBody();
  return ConnAuthenticateResponse(&connection_, size32(body), body.data(), received_,
                                  layout_.replyHeaderBytes());
}

int32_t Exchange::unwrap() {
  if (!connection_.envelope.applies()) return 0;
  return connection_.envelope.unwrap(imageOf(connection_.reply), layout_.replyBody(),
                                     received_ - layout_.replyHeaderBytes(),
                                     connection_.has(CONN_GSS_CONFIDENTIALITY));
}

int32_t Exchange::accept() {
  if (!resolveCostingOn()) {
    connection_.responses.add(secondsSinceStart() * kResponseSampleScale /
                              static_cast<uint32_t>(layout_.request.length()));
  }
  if (sending(PacketType::Create)) connection_.serverNumber = connection_.reply.connectionNumber();
  ++connection_.request.sequence;
  restoreReceiveTimeout(connection_);

  const uint32_t bodyLength = received_ - layout_.replyHeaderBytes();
  replyLength_ = std::min(bodyLength - connection_.envelope.overhead(), layout_.payloadRoom);
  ++connection_.repliesReceived;
  connection_.replyBytes += received_;
  return NCMakeRemoteError(connection_.reply.completionCode);
}

void Exchange::traceAcknowledgements() const {
  if (acknowledgements_ == 0) return;
  traceConnection("ConnRequest: received %lu RIPs from %*.*a during request.", acknowledgements_,
                  connection_.address());
}

// Whoever allows a single try is only probing, and says nothing about the address by failing.
void Exchange::breakConnection() {
  traceConnection("ConnRequest: TRANSPORT FAILURE! Breaking %s connection %d %*.*a (seq# %u).",
                  connection_, connection_.request.sequence);
  connection_.markBroken();
  if (connection_.parameters[PARM_RETRIES] != 1 && (setUp_ || !sawBadResponse_)) {
    NCAddConnAddressToBAC(&connection_);
  }
}

}  // namespace

constinit std::atomic<bool> shuttingDown{false};
constinit std::atomic<uint32_t> forcedTimeoutMs{kDefaultForcedTimeoutMs};

void restoreReceiveTimeout(CONNECTION& connection) {
  const uint32_t factor = connection.parameters[PARM_TIMEOUT_FACTOR];
  ConnSetReceiveTimeOut(&connection, 2 * (factor * kTimeoutStepMs + connection.baseRoundTripMs),
                        false);
}

uint32_t patienceMs(const CONNECTION& connection) {
  return std::max(connection.receiveTimeoutMs.load(), forcedTimeoutMs.load());
}

int32_t exchangeControlPacket(CONNECTION& connection, PacketType type) {
  connection.request.type = type;
  const int32_t result =
      ConnRequest(&connection, 0, nullptr, 0, nullptr, nullptr, type != PacketType::Destroy);
  connection.request.type = PacketType::Request;
  return result;
}

}  // namespace vtx

using namespace vtx;

constinit int32_t traceRIPs = 0;

int32_t ConnRequest(CONNECTION* connection, uint32_t requestCount, const NCFRAGMENT* request,
                    uint32_t replyCount, const NCFRAGMENT* reply, uint32_t* replyLength,
                    bool setUp) {
  setIfWanted(replyLength, 0);
  if (EVReportEvent(EVENT_INSIDE_WRQ_REQUEST, 0, nullptr, 0) == ERR_REFUSED_BY_EVENT) {
    return DSMakeError(ERR_REFUSED_BY_EVENT);
  }
  Exchange exchange{*connection, setUp};
  const int32_t result = exchange.run({request, requestCount}, {reply, replyCount});
  setIfWanted(replyLength, exchange.replyLength());
  return result;
}

int32_t ConnSetReceiveTimeOut(CONNECTION* connection, uint32_t milliseconds, bool forced) {
  const uint32_t ceiling = connection->parameters[PARM_TIMEOUT_CEILING];
  const uint32_t timeout = forced ? milliseconds : std::min(milliseconds, ceiling);
  const uint32_t previous = connection->receiveTimeoutMs.exchange(timeout);
  if (forced) {
    traceConnection("Inconn %d Setting forced timeout: %d", connection->serverNumber, timeout);
  } else if (previous != milliseconds || previous != ceiling) {
    traceConnection("Inconn %d Setting timeout: %d", connection->serverNumber, timeout);
  }
  return 0;
}

int32_t SetDeltaConnectionTimeout(CONNECTION* connection, uint32_t markSeconds,
                                  uint32_t markMilliseconds, uint32_t* remainingMs) {
  uint32_t seconds = 0;
  uint32_t milliseconds = 0;
  TMHiResTime(&seconds, &milliseconds);
  const uint32_t elapsed = (seconds - markSeconds) * 1000 + milliseconds - markMilliseconds;
  const bool usedUp =
      elapsed >= *remainingMs || *remainingMs - elapsed > connection->receiveTimeoutMs;
  *remainingMs = usedUp ? kShortestWaitMs : *remainingMs - elapsed;
  return 0;
}

int32_t GetBroadcastMessage(CONNECTION* connection) {
  if (connection->has(CONN_UNUSABLE)) return DSMakeError(ERR_REMOTE_FAILURE);
  restoreReceiveTimeout(*connection);

  // A big-endian length, then the subfunction that gets the message.
  std::array<uint8_t, 3> getMessage{0x00, 0x01, 0x01};
  std::array<uint8_t, 256> message;
  const NCFRAGMENT request{getMessage.data(), size32(getMessage)};
  const NCFRAGMENT reply{message.data(), size32(message)};
  connection->request.function = number(WRQFunction::MessageServices);
  const bool fetched = ConnRequest(connection, 1, &request, 1, &reply, nullptr, false) == 0;
  const int32_t result = fetched ? 0 : DSMakeError(ERR_REMOTE_FAILURE);

  connection->broadcastWaiting = false;
  traceConnection("GetBroadcastMessage %E, server conn %d, %s:%*.*a", result,
                  connection->serverNumber, AddrTypeStr(connection->type), connection->address());
  return result;
}

int32_t DiscardPacket(CONNECTION* connection) {
  uint8_t firstByte = 0;
  const iovec room{&firstByte, 1};
  const Transfer dropped = connection->channel().receive({&room, 1}, Deadline::inMs(0));
  traceConnection("discarded bad datagram response on %s inconn %d, %*.*a", *connection);
  return SocketToDSError(dropped.error);
}

int32_t NCMakeRemoteError(uint32_t completionCode) {
  return completionCode == 0 ? 0 : CXToDSError(completionCode);
}
