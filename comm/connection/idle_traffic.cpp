#include "comm/connection/idle_traffic.h"

#include "comm/connection/connection_trace.h"
#include "comm/ncbsock/socket_error.h"

namespace vtx {
namespace {

// Watchdogs and broadcast notices are short: no more of a packet is looked at.
constexpr size_t kMostPeekedBytes = 32;
constexpr size_t kShortestWatchdog = 10;
// Where the answer goes, counted from the reply header.
constexpr size_t kWatchdogAnswerOffset = 9;
constexpr uint8_t kStillAlive = 'Y';
constexpr uint32_t kAnswerTimeoutMs = 1000;
// A flood on one socket must not keep the checker from the others.
constexpr int kPacketsPerVisit = 64;

// The start of what waits on a connection, left where it is until take().
class WaitingPacket {
 public:
  explicit WaitingPacket(const CONNECTION& connection)
      : channel_(connection.channel()),
        stream_(connection.isStream()),
        peeked_(channel_.peek(bytes_, Deadline::inMs(0), &sender_)) {}

  bool absent() const { return peeked_.error == ETIMEDOUT; }
  int error() const { return peeked_.error; }
  // A datagram, unlike a stream, may be empty.
  bool showsServerGone() const {
    return !absent() && (peeked_.error != 0 || (stream_ && peeked_.bytes == 0));
  }

  // 0 for a frame that is not here in full. What follows a frame belongs to the next one.
  size_t size() const {
    if (!stream_) return peeked_.bytes;
    const auto frame = load<WRQStreamReplyHeader>(bytes_.data());
    const bool whole = frame.magic == kReplyMagic && frame.length <= peeked_.bytes;
    return whole ? uint32_t{frame.length} : 0;
  }
  WRQReplyHeader header() const { return load<WRQReplyHeader>(&bytes_[headerOffset()]); }
  bool is(PacketType type) const {
    return size() >= headerOffset() + sizeof type && header().type == type;
  }

  int take() {
    const iovec packet{bytes_.data(), size()};
    return (stream_ ? channel_.skip(size(), Deadline::inMs(0))
                    : channel_.receive({&packet, 1}, Deadline::inMs(0)))
        .error;
  }

  int answerWatchdog() {
    bytes_[headerOffset() + kWatchdogAnswerOffset] = kStillAlive;
    const iovec packet{bytes_.data(), size()};
    return channel_
        .send({&packet, 1}, Deadline::inMs(kAnswerTimeoutMs), stream_ ? nullptr : &sender_)
        .error;
  }

 private:
  size_t headerOffset() const { return stream_ ? kFramePrefixSize : 0; }

  Channel channel_;
  bool stream_;
  std::array<uint8_t, kMostPeekedBytes> bytes_{};
  OVP_AddrBuf_t sender_{};
  Transfer peeked_;
};

int32_t processWatchdog(CONNECTION& connection, WaitingPacket& watchdog) {
  if (watchdog.size() < kShortestWatchdog) {
    traceConnection("Unable to Process short Watchdog on %s inconn %d, %*.*a", connection);
    return DSMakeError(ERR_REMOTE_FAILURE);
  }
  if (const int32_t number = watchdog.header().connectionNumber();
      number != connection.serverNumber) {
    traceConnection("Process Watchdog reply got conn %d on %s inconn %d, %*.*a", number,
                    connection);
  }
  if (const int error = watchdog.answerWatchdog(); error != 0) {
    traceConnection("Unable to send Watchdog reply on %s inconn %d, %*.*a, %E (%d)", connection,
                    SocketToDSError(error), error);
    // Half an answer would put the stream out of step.
    if (connection.isStream()) connection.markBroken();
    return SocketToDSError(error);
  }
  connection.watchdogsMissed = 0;
  traceConnection("Process Watchdog reply on %s inconn %d, %*.*a, %E", connection, 0);
  return 0;
}

// These two return an errno value.
int serveWatchdog(CONNECTION& connection, WaitingPacket& watchdog) {
  const int error = watchdog.take();
  if (const int32_t result = processWatchdog(connection, watchdog); result != 0 && error != 0) {
    traceConnection("Process Watchdog request failed to receive data %d,%d on %s inconn %d, %*.*a",
                    error, result, connection);
  }
  return error;
}

int serveBroadcast(CONNECTION& connection, WaitingPacket& notice) {
  traceConnection("Process Broadcast on %s inconn %d, %*.*a", connection);
  connection.broadcastWaiting = true;
  return notice.take();
}

int32_t resultOf(const CONNECTION& connection, int error) {
  if (error == ETIMEDOUT) return 0;
  if (error != 0) {
    traceConnection("winsock error %d peeking for special packets on %s inconn %d, %*.*a", error,
                    connection);
  }
  return DSMakeError(ERR_REMOTE_FAILURE);
}

}  // namespace

bool isSocketUsable(const CONNECTION& connection) {
  return !WaitingPacket{connection}.showsServerGone();
}

}  // namespace vtx

using namespace vtx;

int32_t CheckDataSocket(CONNECTION* connection) {
  for (int served = 0; served < kPacketsPerVisit; ++served) {
    WaitingPacket packet{*connection};
    if (packet.absent() || packet.showsServerGone()) return resultOf(*connection, packet.error());

    const bool watchdog = packet.is(PacketType::Watchdog);
    if (!watchdog && !packet.is(PacketType::BroadcastWaiting)) {
      traceConnection("Return data for %s inconn %d, %*.*a", *connection);
      break;
    }
    const int error =
        watchdog ? serveWatchdog(*connection, packet) : serveBroadcast(*connection, packet);
    if (error != 0) return resultOf(*connection, error);
    if (connection->has(CONN_BROKEN)) return DSMakeError(ERR_REMOTE_FAILURE);
  }
  return 0;
}
