#include "dsutil/codecs/md4.h"

#include <algorithm>
#include <array>
#include <bit>

#include "dsutil/memory/buffer.h"

using namespace vtx;

namespace {

using State = std::array<uint32_t, 4>;
using Words = SecretArray<16, uint32_t>;

constexpr State kInitialState{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};

struct Round {
  uint32_t (*mix)(uint32_t x, uint32_t y, uint32_t z);
  uint32_t constant;
  std::array<uint8_t, 4> shifts;
  std::array<uint8_t, 16> order;
};

constexpr uint32_t choose(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
constexpr uint32_t majority(uint32_t x, uint32_t y, uint32_t z) {
  return (x & y) | (x & z) | (y & z);
}
constexpr uint32_t parity(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }

constexpr Round kRounds[] = {
    {choose, 0, {3, 7, 11, 19}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    {majority, 0x5A827999, {3, 5, 9, 13}, {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15}},
    {parity, 0x6ED9EBA1, {3, 9, 11, 15}, {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15}},
};

State compress(const State& start, const void* block) {
  Words words;  // a signing block holds the session key
  std::memcpy(words.data(), block, MD4_BLOCK_SIZE);
  auto [a, b, c, d] = start;
  for (const Round& round : kRounds) {
    for (size_t step = 0; step < words.size(); ++step) {
      const uint32_t sum = a + round.mix(b, c, d) + words[round.order[step]] + round.constant;
      a = std::exchange(d,
                        std::exchange(c, std::exchange(b, std::rotl(sum, round.shifts[step % 4]))));
    }
  }
  return {start[0] + a, start[1] + b, start[2] + c, start[3] + d};
}

size_t buffered(const MD4Ctx& context) { return context.bitCount[0] / 8 % MD4_BLOCK_SIZE; }

void update(MD4Ctx& context, ByteView data) {
  while (!data.empty()) {
    const size_t used = buffered(context);
    const size_t taken = std::min(data.size(), MD4_BLOCK_SIZE - used);
    copyBytes(context.buffer + used, data.first(taken));
    data = data.subspan(taken);
    store(context.bitCount, load<uint64_t>(context.bitCount) + 8 * taken);
    if (buffered(context) == 0) ATMD4Digest64(context.buffer, context.state, context.state);
  }
}

}  // namespace

void ATMD4Init64(void* state) { store(state, kInitialState); }

void ATMD4Digest64(const void* block, const void* stateIn, void* stateOut) {
  store(stateOut, compress(load<State>(stateIn), block));
}

void ATMD4DigestBuffer(const void* data, uint32_t length, uint8_t* digest) {
  MD4Ctx context{};
  ATMD4Init64(context.state);
  update(context, byteView(data, length));
  MD4Final(digest, &context);
  wipe(byteSpan(&context, sizeof context));
}

void MD4Final(uint8_t* digest, MD4Ctx* context) {
  static constexpr std::array<uint8_t, MD4_BLOCK_SIZE> kPadding{0x80};
  const auto bitCount = load<uint64_t>(context->bitCount);
  const size_t zeros = paddingTo(MD4_BLOCK_SIZE, buffered(*context) + 1 + sizeof bitCount);
  update(*context, {kPadding.data(), 1 + zeros});
  update(*context, byteView(&bitCount, sizeof bitCount));
  std::memcpy(digest, context->state, MD4_DIGEST_SIZE);
}
