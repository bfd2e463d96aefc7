/*
 * Opens the sockets of a scripted server and hands their traffic to sessions. One listener thread
 * waits on the sockets and a bell: an accepted stream becomes a session that reads for itself,
 * while datagrams are read here and posted to their sender's session. What tests set and what
 * sessions record meet in the WrqScript, under its mutex. The script outlives each Listener, so
 * handlers, faults and records survive a stop and start. listenerMutex_ keeps stopping, starting
 * and onEachConnection apart.
 */
#include "tests/support/wrq_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>

#include <csignal>
#include <system_error>

#include "tests/support/wrq_session.h"

namespace vtx::test {
namespace {

void enable(int socket, int level, int option) {
  const int on = 1;
  setsockopt(socket, level, option, &on, sizeof on);
}

// Nothing, with errno, when the address cannot be had.
template <class Address>
FileDescriptor listenAt(const Address& address, int type) {
  const auto* generic = reinterpret_cast<const sockaddr*>(&address);
  FileDescriptor socket{::socket(generic->sa_family, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
  // Without this, a restart could fail to bind the old port while closed connections linger in
  // TIME_WAIT.
  if (type == SOCK_STREAM) enable(socket.get(), SOL_SOCKET, SO_REUSEADDR);
  const bool listening = bind(socket.get(), generic, sizeof address) == 0 &&
                         (type != SOCK_STREAM || listen(socket.get(), SOMAXCONN) == 0);
  return listening ? std::move(socket) : FileDescriptor{};
}

in_addr hostOf(const WrqOptions& options) { return {inet_addr(options.host.c_str())}; }

template <class Action>
std::shared_ptr<Action> shared(Action action) {
  // An empty function becomes a null pointer, which is what sessions test for. Sharing lets a
  // session finish running an action that a test has replaced meanwhile.
  return action ? std::make_shared<Action>(std::move(action)) : nullptr;
}

}  // namespace

// The open port, and the thread that hands its clients to sessions.
class WrqServer::Listener {
 public:
  explicit Listener(WrqScript& script) : script_(script) {
    // A port that is free for TCP may be taken for the others.
    for (int attempts = 100; !open();) {
      // A port that the options name gets one try, since trying again would ask for the same one.
      // With port 0 the system picks anew each time, up to 100 times.
      if (script_.options.port != 0 || --attempts == 0)
        throw std::system_error{errno, std::generic_category(), "the WRQ server has no port"};
    }
    thread_ = std::thread{[this] { run(); }};
  }

  ~Listener() {
    stopping_ = true;
    // The thread sleeps in poll without a timeout, so the flag alone would not wake it. The flag
    // is set first, so that the woken thread sees it.
    script_.listenerBell.ring();
    thread_.join();
    // The port closes first, or a client that loses its connection might get another.
    tcp_.reset();
    tcp6_.reset();
    // All sessions are cut before the first is joined, so they wind down side by side.
    for (const auto& session : sessions()) session->cut();
    for (const auto& session : sessions()) session->stop();
  }

  // Gives a copy, so that callers can wait for sessions without holding the mutex that the
  // listener thread needs.
  std::vector<std::shared_ptr<WrqSession>> sessions() const {
    const std::lock_guard lock{mutex_};
    return sessions_;
  }

 private:
  bool open() {
    sockaddr_in ipv4{AF_INET, htons(script_.options.port), hostOf(script_.options)};
    socklen_t length = sizeof ipv4;
    tcp_ = listenAt(ipv4, SOCK_STREAM);
    // Writes the port that the system picked into ipv4, from which the UDP and IPv6 sockets below
    // take it.
    if (!tcp_ || getsockname(tcp_.get(), reinterpret_cast<sockaddr*>(&ipv4), &length) != 0)
      return false;
    udp_ = listenAt(ipv4, SOCK_DGRAM);
    if (!udp_) return false;
    if (ipv4.sin_addr.s_addr == htonl(INADDR_LOOPBACK)) {
      tcp6_ = listenAt(sockaddr_in6{AF_INET6, ipv4.sin_port, 0, in6addr_loopback}, SOCK_STREAM);
      if (!tcp6_ && errno == EADDRINUSE) return false;  // otherwise the machine has no IPv6
    }
    // Keeping the picked port makes a later start() open the same one.
    if (script_.options.port == 0) script_.options.port = ntohs(ipv4.sin_port);
    return true;
  }

  void run() {
    // The sessions inherit this: they raise no SIGPIPE, and take no signal meant for the client.
    sigset_t signals;
    sigfillset(&signals);
    // Signals for a crash in the thread itself stay deliverable.
    for (const int crash : {SIGSEGV, SIGBUS, SIGABRT}) sigdelset(&signals, crash);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    while (!stopping_) {
      pollfd watched[] = {{script_.listenerBell.descriptor(), POLLIN},
                          {tcp_.get(), POLLIN},
                          {tcp6_.get(), POLLIN},
                          {udp_.get(), POLLIN}};
      poll(watched, std::size(watched), -1);
      const std::lock_guard lock{mutex_};
      if (watched[0].revents != 0) dropEndedSessions();
      if (watched[1].revents != 0) accept(tcp_.get(), TRANSPORT_TCP);
      if (watched[2].revents != 0) accept(tcp6_.get(), TRANSPORT_TCP6);
      if (watched[3].revents != 0) receiveDatagram();
    }
  }

  void dropEndedSessions() {
    // Silenced before the search: a session sets its ended state and then rings, so one that ends
    // during the search wakes the thread again.
    script_.listenerBell.silence();
    std::erase_if(sessions_, [](const auto& session) { return session->ended(); });
  }

  void accept(int listener, TransportType transport) {
    // The listening socket does not block, so a client that has already gone yields nothing here
    // instead of a hang. The accepted socket does block, as the session's reads expect.
    FileDescriptor socket{accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)};
    if (!socket) return;
    enable(socket.get(), IPPROTO_TCP, TCP_NODELAY);
    sessions_.push_back(
        std::make_shared<WrqSession>(script_, transport, std::move(socket), std::nullopt));
  }

  void receiveDatagram() {
    // Holds the largest possible UDP datagram, so none is truncated.
    uint8_t room[0x10000];
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const ssize_t size =
        recvfrom(udp_.get(), room, sizeof room, 0, reinterpret_cast<sockaddr*>(&peer), &length);
    if (size >= 0) sessionOf(peer).postDatagram(Bytes(room, size));
  }

  // Finds a datagram's session by the sender's address and port, or makes one. Called with mutex_
  // held, because it may add to sessions_.
  WrqSession& sessionOf(const sockaddr_in& peer) {
    for (const auto& session : sessions_) {
      if (session->serves(peer)) return *session;
    }
    // UDP sessions send through duplicates of the one bound socket, so replies come from the
    // server's port and each session can close its own descriptor.
    FileDescriptor copy{fcntl(udp_.get(), F_DUPFD_CLOEXEC, 0)};
    return *sessions_.emplace_back(
        std::make_shared<WrqSession>(script_, TRANSPORT_UDP, std::move(copy), peer));
  }

  WrqScript& script_;
  FileDescriptor tcp_;
  FileDescriptor tcp6_;
  FileDescriptor udp_;
  mutable std::mutex mutex_;  // guards sessions_
  std::vector<std::shared_ptr<WrqSession>> sessions_;
  std::atomic<bool> stopping_ = false;
  std::thread thread_;
};

WrqServer::WrqServer(WrqOptions options) : script_(std::make_unique<WrqScript>()) {
  script_->options = std::move(options);
  start();
}

WrqServer::~WrqServer() = default;

void WrqServer::stop() {
  const std::lock_guard lock{listenerMutex_};
  listener_.reset();
}

void WrqServer::start() {
  const std::lock_guard lock{listenerMutex_};
  if (!listener_) listener_ = std::make_unique<Listener>(*script_);
}

uint16_t WrqServer::port() const { return script_->options.port; }

Bytes WrqServer::address(TransportType transport) const {
  const in_addr ipv4 = hostOf(script_->options);
  const bool ipv6 = transport == TRANSPORT_TCP6 || transport == TRANSPORT_UDP6;
  return Bytes{}.be16(port()).raw(ipv6 ? Bytes(&in6addr_loopback, sizeof in6addr_loopback)
                                       : Bytes(&ipv4, sizeof ipv4));
}

void WrqServer::setHandler(WrqHandler handler) {
  const std::lock_guard lock{script_->mutex};
  script_->handler = shared(std::move(handler));
}

void WrqServer::faultAt(size_t packetsFromNow, WrqFault fault) {
  const std::lock_guard lock{script_->mutex};
  // The count goes up before a session looks for a fault, so after 5 packets a distance of 1 means
  // packet 6.
  script_->faults[script_->packetCount + packetsFromNow] = shared(std::move(fault));
}

void WrqServer::faultNext(WrqFault fault) {
  const std::lock_guard lock{script_->mutex};
  // Skips packets that already have a fault, so calls in a row queue up: after 5 packets, two
  // calls take 6 and 7.
  size_t packet = script_->packetCount + 1;
  while (script_->faults.contains(packet)) ++packet;
  script_->faults[packet] = shared(std::move(fault));
}

void WrqServer::faultAlways(WrqFault fault) {
  const std::lock_guard lock{script_->mutex};
  script_->standingFault = shared(std::move(fault));
}

void WrqServer::loseAt(size_t packetsFromNow) {
  const std::lock_guard lock{script_->mutex};
  script_->losses.insert(script_->packetCount + packetsFromNow);
}

void WrqServer::onEachConnection(const std::function<void(WrqConnection&)>& action) {
  const std::lock_guard lock{listenerMutex_};
  if (!listener_) return;
  // Sessions take their turns one after another. The wait also ends for a session that has closed,
  // as its dropped promise makes the future ready. An action must not call stop() or start(),
  // which would wait for the mutex held here.
  for (const auto& session : listener_->sessions()) session->post(action).wait();
}

std::vector<WrqRequest> WrqServer::requests() const {
  const std::lock_guard lock{script_->mutex};
  return script_->requests;
}

std::vector<WrqRequest> WrqServer::requests(WrqType type) const {
  std::vector<WrqRequest> chosen = requests();
  std::erase_if(chosen, [=](const WrqRequest& request) { return request.type != type; });
  return chosen;
}

WrqRequest WrqServer::lastRequest() const {
  const std::lock_guard lock{script_->mutex};
  // With no requests the index wraps round to the largest size_t, and at() throws
  // std::out_of_range.
  return script_->requests.at(script_->requests.size() - 1);
}

size_t WrqServer::packetCount() const {
  const std::lock_guard lock{script_->mutex};
  return script_->packetCount;
}

std::vector<Bytes> WrqServer::watchdogAnswers() const {
  const std::lock_guard lock{script_->mutex};
  return script_->watchdogAnswers;
}

std::vector<std::string> WrqServer::violations() const {
  const std::lock_guard lock{script_->mutex};
  return script_->violations;
}

size_t WrqServer::totalConnections() const { return script_->totalConnections; }
size_t WrqServer::openConnections() const { return script_->openConnections; }

}  // namespace vtx::test
