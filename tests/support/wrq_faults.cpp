/*
 * Makes the functions that a session runs in place of sending its finished reply, so that a test
 * can lose, cut, split, damage or delay it. They capture their numbers by copy, since they run
 * later on the session's thread.
 */
#include "tests/support/wrq_server.h"

namespace vtx::test::faults {

WrqFault drop() {
  return [](WrqConnection&, const WrqRequest&, const Bytes&) {};
}

WrqFault cut() { return cutAfter(0); }

WrqFault cutAfter(size_t bytes) {
  return [=](WrqConnection& connection, const WrqRequest&, const Bytes& reply) {
    if (bytes > 0) connection.send(reply.slice(0, bytes));
    connection.cut();
  };
}

WrqFault split(size_t pieceSize) {
  return [=](WrqConnection& connection, const WrqRequest&, const Bytes& reply) {
    for (size_t offset = 0; offset < reply.size(); offset += pieceSize) {
      connection.send(reply.slice(offset, pieceSize));
      connection.pause(std::chrono::milliseconds{1});
    }
  };
}

WrqFault corrupt(ptrdiff_t offset) {
  return [=](WrqConnection& connection, const WrqRequest&, Bytes reply) {
    // An offset of -1 in a 20-byte reply picks byte 19. The reply came by value, so the session's
    // own copy stays whole for a resend.
    reply.at(offset < 0 ? std::ssize(reply) + offset : offset) ^= 0xFF;
    connection.send(reply);
  };
}

WrqFault acknowledgeFirst(int count) {
  return [=](WrqConnection& connection, const WrqRequest&, const Bytes& reply) {
    for (int sent = 0; sent < count; ++sent) connection.acknowledge();
    connection.send(reply);
  };
}

}  // namespace vtx::test::faults
