// The inside of WrqServer: what its connections share, and one connection.
#pragma once

#include <netinet/in.h>
#include <sys/eventfd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "dsutil/files/file_descriptor.h"
#include "tests/support/wrq_server.h"
#include "tests/support/wrq_signing.h"

namespace vtx::test {

// Wakes a thread that polls it.
class Doorbell {
 public:
  int descriptor() const { return event_.get(); }
  void ring() const { eventfd_write(descriptor(), 1); }
  void silence() const {
    eventfd_t rings;
    eventfd_read(descriptor(), &rings);
  }

 private:
  FileDescriptor event_{eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
};

// What the test has asked for and what the clients have done. It outlasts a stop.
struct WrqScript {
  WrqOptions options;
  std::atomic<size_t> totalConnections = 0;
  std::atomic<size_t> openConnections = 0;
  Doorbell listenerBell;  // rung when a connection has ended, and to stop

  std::mutex mutex;  // guards the rest; never held while a handler or a fault runs
  std::shared_ptr<WrqHandler> handler;
  std::map<size_t, std::shared_ptr<WrqFault>> faults;  // by the number of their packet
  std::shared_ptr<WrqFault> standingFault;
  std::set<size_t> losses;  // the numbers of packets that never arrive
  size_t packetCount = 0;
  std::vector<WrqRequest> requests;
  std::vector<Bytes> watchdogAnswers;
  std::vector<std::string> violations;
};

class WrqSession final : public WrqConnection {
 public:
  // `socket` is an accepted stream, or a copy of the UDP socket together with the peer to answer.
  WrqSession(WrqScript& script, TransportType transport, FileDescriptor socket,
             std::optional<sockaddr_in> peer);
  ~WrqSession() override { stop(); }

  // These are for other threads. The future of an action is also ready when it will never run.
  std::future<void> post(std::function<void(WrqConnection&)> action);
  void postDatagram(Bytes datagram);
  void stop();
  bool ended() const { return ended_; }
  bool serves(const sockaddr_in& peer) const;

  uint16_t number() const override { return number_; }
  TransportType transport() const override { return transport_; }
  bool tls() const override { return tls_ != nullptr; }
  bool signs() const override { return signingNegotiated_ && signer_; }
  void setSessionKey(const Bytes& key) override { nextKey_ = key; }
  void setProtection(std::shared_ptr<WrqProtection> protection) override {
    nextProtection_ = std::move(protection);
  }
  Bytes packet(WrqType type, const WrqReply& reply = {}, int sequenceShift = 0) override;
  void send(const Bytes& bytes) override;
  void pause(std::chrono::milliseconds time) override;
  void cut() override;

 private:
  void run();
  void step();
  bool runPosted();
  void reject(const std::string& violation);

  std::optional<Bytes> read(size_t count);
  void receiveFrame();
  void receiveDatagram(const Bytes& datagram);
  void startOver();
  void noteWatchdogAnswer(const Bytes& answer);
  void parse(const Bytes& packet, const Bytes& signature, const Bytes& length);
  struct Due {
    std::shared_ptr<WrqFault> fault;
    bool lost = false;
  };
  Due record();
  void serve();
  WrqReply answer();
  WrqReply negotiate();
  bool offersTls() const { return script_.options.tls && !peer_ && !tls_; }
  void startTls();
  void applyChanges();

  WrqScript& script_;
  const TransportType transport_;
  const FileDescriptor socket_;
  const std::optional<sockaddr_in> peer_;
  const uint16_t number_;

  std::shared_ptr<SSL> tls_;
  bool signingNegotiated_ = false;
  std::optional<WrqSigner> signer_;
  std::optional<Bytes> nextKey_;
  std::shared_ptr<WrqProtection> protection_;
  std::optional<std::shared_ptr<WrqProtection>> nextProtection_;
  WrqRequest request_;
  Bytes reply_;
  bool serving_ = false;

  std::mutex mutex_;  // guards posted_, and the changes of closing_ and ended_
  std::condition_variable closed_;
  std::deque<std::pair<std::function<void(WrqConnection&)>, std::promise<void>>> posted_;
  Doorbell bell_;
  std::atomic<bool> closing_ = false;
  std::atomic<bool> ended_ = false;
  std::thread thread_;
};

}  // namespace vtx::test
