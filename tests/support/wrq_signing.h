// The server's side of packet signing. Like Bytes, it shares no code with the library.
#pragma once

#include <array>

#include "tests/support/bytes.h"

namespace vtx::test {

using Md4State = std::array<uint32_t, 4>;

inline constexpr Md4State kMd4Start{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};

// One compression of a block of 64 bytes.
Md4State md4Compress(const Md4State& state, const Bytes& block);

// The chain of digests of one connection. `length` is the 4 bytes that stand for the length of the
// packet, whose order depends on the transport.
class WrqSigner {
 public:
  explicit WrqSigner(Bytes key) : key_(std::move(key)) {}

  // The signature that a request must have. The client moves along its chain only with a good
  // reply, which is also when it moves on to the next sequence number.
  Bytes signRequest(uint8_t sequence, const Bytes& length, uint8_t function, const Bytes& payload);

  // The signature of a reply to that request.
  Bytes signReply(const Bytes& length, uint8_t completion, uint8_t status,
                  const Bytes& payload) const;

 private:
  Md4State digest(const Md4State& seed, const Bytes& length, uint8_t code, uint8_t status,
                  const Bytes& payload) const;

  Bytes key_;
  Md4State chain_ = kMd4Start;
  Md4State request_ = kMd4Start;
  int sequence_ = -1;
};

}  // namespace vtx::test
