/*
 * Signs requests and replies with the first two words of an MD4 digest, chaining each new request
 * to the one before. signRequest must run before signReply, because it leaves in request_ the
 * digest that seeds the reply. Both pack their fields into one block, compressed once.
 */
#include "tests/support/wrq_signing.h"

#include <bit>
#include <utility>

namespace vtx::test {
namespace {

Bytes signatureOf(const Md4State& digest) { return Bytes{}.u32(digest[0]).u32(digest[1]); }

}  // namespace

Md4State md4Compress(const Md4State& state, const Bytes& block) {
  constexpr int kShifts[3][4] = {{3, 7, 11, 19}, {3, 5, 9, 13}, {3, 9, 11, 15}};
  constexpr int kLastRoundOrder[] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
  uint32_t words[16];
  Parser parser{block};
  for (uint32_t& word : words) word = parser.u32();

  auto [a, b, c, d] = state;
  for (int step = 0; step < 48; ++step) {
    const int round = step / 16;
    const int i = step % 16;
    if (round == 0) a += ((b & c) | (~b & d)) + words[i];
    // Takes the words by columns: 0, 4, 8, 12, then 1, 5 and so on.
    if (round == 1) a += ((b & c) | (b & d) | (c & d)) + words[i % 4 * 4 + i / 4] + 0x5A827999;
    if (round == 2) a += (b ^ c ^ d) + words[kLastRoundOrder[i]] + 0x6ED9EBA1;
    a = std::exchange(d, std::exchange(c, std::exchange(b, std::rotl(a, kShifts[round][i % 4]))));
  }
  return {state[0] + a, state[1] + b, state[2] + c, state[3] + d};
}

Bytes WrqSigner::signRequest(uint8_t sequence, const Bytes& length, uint8_t function,
                             const Bytes& payload) {
  // A repeated sequence number keeps chain_, so an identical resend gets the same signature. For
  // 5, 5, 6, the second 5 leaves the chain alone.
  if (std::exchange(sequence_, sequence) != sequence) chain_ = request_;
  request_ = digest(chain_, length, function, 0, payload);
  return signatureOf(request_);
}

Bytes WrqSigner::signReply(const Bytes& length, uint8_t completion, uint8_t status,
                           const Bytes& payload) const {
  return signatureOf(digest(request_, length, completion, status, payload));
}

Md4State WrqSigner::digest(const Md4State& seed, const Bytes& length, uint8_t code, uint8_t status,
                           const Bytes& payload) const {
  Bytes block = key_;
  // After a 16-byte key, 24 bytes precede the payload, so only 40 of its bytes fit.
  block.raw(length).u8(code).u8(status).u16(0).raw(payload.slice(0, 48)).resize(64);
  return md4Compress(seed, block);
}

}  // namespace vtx::test
