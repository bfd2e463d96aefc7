// A WRQ server on loopback sockets, which a test scripts.
//
// It frames and signs, and answers create, negotiate, destroy and the TLS switches by itself. Every
// other request goes to a handler, which says what to answer; a fault then says how that answer
// reaches the client, if it does:
//
//   WrqServer server;
//   server.setHandler([](WrqConnection&, const WrqRequest&) { return WrqReply{hex("01 02")}; });
//   server.faultNext(faults::split(3));
//
// Each connection has a thread of its own, on which its handlers and faults run; those that share
// state across connections must guard it. WrqServer itself may be used from any other thread.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

#include <openssl/types.h>

#include "tests/support/bytes.h"
#include "vtx/address.h"

namespace vtx::test {

enum class WrqType : uint16_t {
  Create = 0x1111,
  Request = 0x2222,
  Destroy = 0x5555,
  StartTls = 0x1212,
  LeaveTls = 0x1313,
  Reply = 0x3333,
  Acknowledgement = 0x9999,
  BroadcastWaiting = 0xBBBB,
  Watchdog = 0x3E3E,
};

inline constexpr uint8_t kWrqMessageServices = 21;  // functions
inline constexpr uint8_t kWrqStationServices = 23;
inline constexpr uint8_t kWrqFindExtension = 36;
inline constexpr uint8_t kWrqCallExtension = 37;
inline constexpr uint8_t kWrqNegotiate = 97;
inline constexpr uint8_t kWrqNegotiatePacketSize = 98;
inline constexpr uint8_t kWrqSigning = 0x02;      // a flag of the negotiation
inline constexpr uint8_t kWrqUnsupported = 0xFB;  // a completion code
inline constexpr uint8_t kWrqDead = 0x10;         // a connection status

// A packet of a client's.
struct WrqRequest {
  WrqType type{};
  uint8_t sequence = 0;
  uint16_t connection = 0;  // as the header has it
  uint8_t task = 0;
  uint8_t function = 0;
  Bytes payload;                // unwrapped
  Bytes wire;                   // the whole frame or datagram
  uint32_t maxReplyLength = 0;  // of the reply frame; 0 on UDP
  bool tls = false;
  bool isSigned = false;
  bool resent = false;  // a datagram that came again: it gets its old reply, without the handler
};

struct WrqReply {
  Bytes payload;
  uint8_t completion = 0;
  uint8_t status = 0;
};

// Wraps the payloads of a connection, as GSS-API does. `header` is protected but travels outside.
class WrqProtection {
 public:
  virtual ~WrqProtection() = default;
  virtual Bytes wrap(const Bytes& header, const Bytes& payload) = 0;
  // Throws when the message is not genuine.
  virtual Bytes unwrap(const Bytes& header, const Bytes& wrapped) = 0;
};

// One client, as handlers and faults see it. For use on the connection's own thread only.
class WrqConnection {
 public:
  virtual ~WrqConnection() = default;

  virtual uint16_t number() const = 0;  // unique, and above 255 so that both of its bytes matter
  virtual TransportType transport() const = 0;
  virtual bool tls() const = 0;
  virtual bool signs() const = 0;

  // These take effect after the current reply. The key leads to signing if that was negotiated,
  // and an empty one ends it.
  virtual void setSessionKey(const Bytes& key) = 0;
  virtual void setProtection(std::shared_ptr<WrqProtection> protection) = 0;

  // This connection's own T, made on first use and destroyed when the connection ends.
  template <class T>
  T& state() {
    std::shared_ptr<void>& slot = states_[typeid(T)];
    if (!slot) slot = std::make_shared<T>();
    return *static_cast<T*>(slot.get());
  }

  // A whole frame or datagram that answers the latest request, or that with `sequenceShift` would
  // answer another. While a request is being served it is signed if the connection signs.
  virtual Bytes packet(WrqType type, const WrqReply& reply = {}, int sequenceShift = 0) = 0;

  // Sends any bytes, as one datagram or one write; through the TLS session if there is one.
  virtual void send(const Bytes& bytes) = 0;

  void acknowledge() { send(packet(WrqType::Acknowledgement)); }
  void sendWatchdog() { send(packet(WrqType::Watchdog, {Bytes{0, '?'}})); }
  void sendBroadcastNotice() { send(packet(WrqType::BroadcastWaiting, {Bytes(6)})); }

  // Sleeps, but not beyond the end of the server.
  virtual void pause(std::chrono::milliseconds time) = 0;

  // Ends the connection without a word; nothing more is sent on it.
  virtual void cut() = 0;

 protected:
  void forgetStates() { states_.clear(); }

 private:
  std::map<std::type_index, std::shared_ptr<void>> states_;
};

// An exception, such as Parser's on a short request, counts as a violation.
using WrqHandler = std::function<WrqReply(WrqConnection&, const WrqRequest&)>;

// Runs in place of connection.send(reply), for the server's own answers too.
using WrqFault = std::function<void(WrqConnection& connection, const WrqRequest&, Bytes reply)>;

namespace faults {
WrqFault drop();
WrqFault cut();
WrqFault cutAfter(size_t bytes);
WrqFault split(size_t pieceSize);    // with a short pause after each piece
WrqFault corrupt(ptrdiff_t offset);  // inverts one byte; a negative offset counts from the end
WrqFault acknowledgeFirst(int count);
}  // namespace faults

struct WrqOptions {
  std::string host = "127.0.0.1";  // only this one listens on ::1 too
  uint16_t port = 0;               // 0 for any that is free
  uint8_t negotiationFlags = 0;    // what the server asks for, such as kWrqSigning
  uint16_t packetSize = 4096;      // the largest that it accepts on UDP
  std::shared_ptr<SSL_CTX> tls;    // Certificate::serverContext(); without it a switch is refused
  bool record = true;              // whether to keep the requests
};

struct WrqScript;

class WrqServer {
 public:
  // Listens for TCP, TCP6 and UDP on one port. Until a handler is set, payloads are echoed.
  explicit WrqServer(WrqOptions options = {});
  ~WrqServer();

  // Stopping cuts every connection and closes the port; starting opens the same port again.
  void stop();
  void start();

  uint16_t port() const;
  // The big-endian port and the IP address.
  Bytes address(TransportType transport = TRANSPORT_TCP) const;

  void setHandler(WrqHandler handler);

  // A fault for one packet to come, counted from 1 over all connections and packet types; for the
  // first that has none yet; and for all that have none, until it is replaced or set to null.
  void faultAt(size_t packetsFromNow, WrqFault fault);
  void faultNext(WrqFault fault);
  void faultAlways(WrqFault fault);
  // A packet to come, counted as above, is lost before it is served: a stream is cut there, and a
  // datagram is ignored.
  void loseAt(size_t packetsFromNow);

  // Runs an action on the thread of each open connection, between its requests, and waits for it.
  void onEachConnection(const std::function<void(WrqConnection&)>& action);

  // Every packet so far in order of arrival, those of one type, and the latest.
  std::vector<WrqRequest> requests() const;
  std::vector<WrqRequest> requests(WrqType type) const;
  WrqRequest lastRequest() const;
  size_t packetCount() const;

  // Whole frames or datagrams.
  std::vector<Bytes> watchdogAnswers() const;

  // What clients got wrong: a frame, a signature, a wrap or a payload. Each ended its connection.
  std::vector<std::string> violations() const;

  size_t totalConnections() const;
  size_t openConnections() const;

 private:
  class Listener;
  std::unique_ptr<WrqScript> script_;
  std::mutex listenerMutex_;
  std::unique_ptr<Listener> listener_;
};

}  // namespace vtx::test
