#pragma once

#include <sys/socket.h>

#include <array>

#include "dsutil/files/file_descriptor.h"
#include "dsutil/time/deadline.h"
#include "tests/support/bytes.h"

namespace vtx::test {

// Long enough never to pass, and short enough to wait for.
inline Deadline patiently() { return Deadline::inMs(30'000); }
inline Deadline briefly() { return Deadline::inMs(30); }

// Two connected, blocking stream sockets with little room between them.
struct SocketPair {
  SocketPair() {
    std::array ends{-1, -1};
    socketpair(AF_UNIX, SOCK_STREAM, 0, ends.data());
    client.reset(ends[0]);
    server.reset(ends[1]);
    const int room = 8192;
    setsockopt(client.get(), SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
  }

  void serverSends(const Bytes& bytes) const { send(server.get(), bytes.data(), bytes.size(), 0); }

  Bytes serverReceives(size_t count) const {
    Bytes bytes(count);
    bytes.resize(std::max<ssize_t>(recv(server.get(), bytes.data(), count, MSG_WAITALL), 0));
    return bytes;
  }

  FileDescriptor client;
  FileDescriptor server;
};

}  // namespace vtx::test
