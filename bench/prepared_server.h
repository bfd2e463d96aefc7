// A WRQ server on loopback that answers from prepared bytes, so that its own work stays out of the
// figures. The first time it meets a request it passes it on to an upstream server and keeps the
// reply; from then on it sends the kept bytes. Requests are matched without their sequence number,
// which the answer echoes.
//
// All clients share the one upstream connection, and so the server connection number that its
// first create packet got. It answers destroy packets itself, so that the upstream connection
// lives on. Nothing here signs, wraps or switches to TLS.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vtx::bench {

using Frame = std::string;

// Reads one WRQ frame of a TCP stream, either direction. False at the end of the stream or on any
// error.
bool readFrame(int socket, Frame& frame);

// Connects to a port of 127.0.0.1. Throws on failure.
int connectToLoopback(uint16_t port);

class PreparedServer {
 public:
  explicit PreparedServer(uint16_t upstreamPort);
  PreparedServer(const PreparedServer&) = delete;
  PreparedServer& operator=(const PreparedServer&) = delete;
  ~PreparedServer();

  uint16_t port() const { return port_; }

  // While on, every request frame that arrives is kept in order, as the client sent it.
  void record(bool on);
  std::vector<Frame> takeRecorded();

  // How many requests went upstream so far.
  size_t forwarded() const { return forwarded_.load(); }

 private:
  void accept();
  void serve(int socket);
  const Frame* answerFor(const Frame& request);

  const uint16_t upstreamPort_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread acceptor_;

  std::mutex clientsMutex_;  // guards the two lists; taken under no other lock
  std::list<int> clientSockets_;
  std::list<std::thread> clients_;

  std::shared_mutex answersMutex_;  // guards answers_
  std::unordered_map<Frame, Frame> answers_;

  std::mutex upstreamMutex_;  // guards the upstream connection; answersMutex_ may be taken under it
  int upstream_ = -1;
  uint8_t upstreamSequence_ = 0;
  std::atomic<size_t> forwarded_{0};

  std::mutex recordMutex_;  // guards the two below; taken under no other lock
  bool recording_ = false;
  std::vector<Frame> recorded_;
};

// Exchanges frames with a server through bare send and recv, one reply per request, as a client
// with no work of its own would.
class BareClient {
 public:
  // How a reply is received: with as few calls as there can be, or in the library's own steps (a
  // poll that can time out, the frame's header, the rest).
  enum class Receiving { Greedy, Stepwise };

  explicit BareClient(uint16_t port, Receiving receiving = Receiving::Greedy);
  BareClient(const BareClient&) = delete;
  BareClient& operator=(const BareClient&) = delete;
  ~BareClient();

  // Sends each request with the next sequence number and receives its whole reply. Throws when the
  // server does not answer with a reply frame.
  void exchange(const std::vector<Frame>& requests);

 private:
  void receiveGreedily(char sequence);
  void receiveStepwise(char sequence);

  int socket_ = -1;
  Receiving receiving_;
  uint8_t sequence_ = 0;
  std::vector<char> reply_;
};

}  // namespace vtx::bench
