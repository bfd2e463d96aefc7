#include "dsutil/codecs/crc.h"

#include <array>

#include "dsutil/error.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vtx {
namespace {

constexpr uint32_t kReflectedPolynomial = 0xEDB88320;
constexpr size_t kStride = 16;

// Multiplies by x modulo the polynomial, in the reflected order: bit 31 stands for x^0.
constexpr uint32_t timesX(uint32_t remainder) {
  return (remainder >> 1) ^ ((remainder & 1) * kReflectedPolynomial);
}

// kTables[n][byte] is the CRC of that byte followed by n zero bytes, so the look-ups for all the
// bytes of a stride are independent of each other.
constexpr auto kTables = [] {
  std::array<std::array<uint32_t, 256>, kStride> tables{};
  for (uint32_t byte = 0; byte < 256; ++byte) {
    uint32_t crc = byte;
    for (auto& table : tables) {
      for (int bit = 0; bit < 8; ++bit) crc = timesX(crc);
      table[byte] = crc;
    }
  }
  return tables;
}();

// What four bytes add to the CRC when `following` more bytes come after them.
uint32_t contribution(uint32_t word, size_t following) {
  return kTables[following + 3][word & 0xFF] ^ kTables[following + 2][word >> 8 & 0xFF] ^
         kTables[following + 1][word >> 16 & 0xFF] ^ kTables[following][word >> 24];
}

// The carry-less path folds 64 bytes a step in four independent 16-byte lanes, then the lanes into
// one, and reduces that to the CRC. Below one block, the tables are quicker.
constexpr size_t kLanes = 4;
constexpr size_t kLaneSize = 16;
constexpr size_t kBlockSize = kLanes * kLaneSize;

#if defined(__x86_64__)

// A lane holds a polynomial in the reflected order: bit 0 of its first byte is the coefficient of
// x^127. The constants are polynomials of 33 bits in the same order, bit 0 standing for x^32, so
// that the product of a lane's 64-bit half and a constant lines up with a lane.

// x^n modulo the polynomial, as a constant.
constexpr uint64_t xToTheMod(unsigned n) {
  uint32_t remainder = uint32_t{1} << 31;
  while (n-- > 0) remainder = timesX(remainder);
  return uint64_t{remainder} << 1;
}

// A lane that moves `bits` further on is the sum of its halves times x^(bits + 64) and x^bits,
// modulo the polynomial. Each exponent here lacks the 32 that the constants' alignment adds.
struct FoldBy {
  uint64_t higherHalf, lowerHalf;
  constexpr explicit FoldBy(unsigned bits)
      : higherHalf(xToTheMod(bits + 32)), lowerHalf(xToTheMod(bits - 32)) {}
};

constexpr FoldBy kOneBlock{kBlockSize * 8};
constexpr std::array<FoldBy, kLanes - 1> kOntoLastLane{
    FoldBy{3 * kLaneSize * 8}, FoldBy{2 * kLaneSize * 8}, FoldBy{kLaneSize * 8}};
constexpr FoldBy kOneLane{kLaneSize * 8};
constexpr uint64_t kFrom128To96 = xToTheMod(96);
constexpr uint64_t kFrom96To64 = xToTheMod(64);

// The quotient of x^64 by the polynomial, as a constant: its coefficients from x^32 down are the
// bits that multiplying by x carries out of x^n modulo the polynomial, for n from 31 to 63.
constexpr uint64_t kBarrettQuotient = [] {
  uint64_t quotient = 0;
  uint32_t remainder = uint32_t{1} << 31;
  for (unsigned n = 0; n < 64; remainder = timesX(remainder), ++n)
    if (n >= 31) quotient |= uint64_t{remainder & 1} << (n - 31);
  return quotient;
}();
// The polynomial itself, x^32 included, as a constant.
constexpr uint64_t kPolynomial = uint64_t{kReflectedPolynomial} << 1 | 1;

[[gnu::target("pclmul,sse4.1")]] __m128i fold(__m128i lane, const FoldBy& by) {
  const __m128i constants =
      _mm_set_epi64x(static_cast<int64_t>(by.lowerHalf), static_cast<int64_t>(by.higherHalf));
  return _mm_clmulepi64_si128(lane, constants, 0x00) ^ _mm_clmulepi64_si128(lane, constants, 0x11);
}

// The product of the low 32 bits of `value` and a constant.
[[gnu::target("pclmul,sse4.1")]] __m128i timesLowWord(__m128i value, uint64_t constant) {
  return _mm_clmulepi64_si128(value & _mm_setr_epi32(-1, 0, 0, 0),
                              _mm_cvtsi64_si128(static_cast<int64_t>(constant)), 0x00);
}

// The CRC of the lane's 16 bytes, which is the lane times x^32 modulo the polynomial.
[[gnu::target("pclmul,sse4.1")]] uint32_t reduce(__m128i lane) {
  __m128i value =
      _mm_clmulepi64_si128(lane, _mm_cvtsi64_si128(static_cast<int64_t>(kFrom128To96)), 0x00) ^
      _mm_srli_si128(lane, 8);
  value = timesLowWord(value, kFrom96To64) ^ _mm_srli_si128(value, 4);
  // Barrett's reduction: the upper 32 bits give the quotient, and adding the quotient times the
  // polynomial leaves the remainder in the lower 32.
  value ^= timesLowWord(timesLowWord(value, kBarrettQuotient), kPolynomial);
  return static_cast<uint32_t>(_mm_extract_epi32(value, 1));
}

[[gnu::target("pclmul,sse4.1")]] __m128i loadLane(ByteView data, size_t lane) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data.data() + lane * kLaneSize));
}

[[gnu::target("pclmul,sse4.1")]] uint32_t foldedCRC(uint32_t crc, ByteView data) {
  if (data.size() < kBlockSize) return tableCRC(crc, data);
  __m128i lanes[kLanes];
  for (size_t lane = 0; lane < kLanes; ++lane) lanes[lane] = loadLane(data, lane);
  lanes[0] ^= _mm_cvtsi32_si128(static_cast<int32_t>(crc));
  for (data = data.subspan(kBlockSize); data.size() >= kBlockSize; data = data.subspan(kBlockSize))
#pragma GCC unroll 4
    for (size_t lane = 0; lane < kLanes; ++lane)
      lanes[lane] = fold(lanes[lane], kOneBlock) ^ loadLane(data, lane);
  __m128i total = lanes[kLanes - 1];
  for (size_t lane = 0; lane < kLanes - 1; ++lane) total ^= fold(lanes[lane], kOntoLastLane[lane]);
  for (; data.size() >= kLaneSize; data = data.subspan(kLaneSize))
    total = fold(total, kOneLane) ^ loadLane(data, 0);
  return tableCRC(reduce(total), data);
}

#endif

}  // namespace

uint32_t tableCRC(uint32_t crc, ByteView data) {
  for (; data.size() >= kStride; data = data.subspan(kStride)) {
    const auto words = load<std::array<uint32_t, kStride / 4>>(data.data());
    crc = contribution(words[3], 0) ^ contribution(words[2], 4) ^ contribution(words[1], 8) ^
          contribution(words[0] ^ crc, 12);
  }
  for (const uint8_t byte : data) crc = kTables[0][(crc ^ byte) & 0xFF] ^ (crc >> 8);
  return crc;
}

CRCFunction carrylessCRC() noexcept {
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1")) return foldedCRC;
#endif
  return nullptr;
}

namespace {

// Chosen as the library loads. A CRC taken before then finds it null and uses the tables.
const CRCFunction kCarrylessCRC = carrylessCRC();

}  // namespace

uint32_t updateCRC(uint32_t crc, ByteView data) {
  if (kCarrylessCRC != nullptr && data.size() >= kBlockSize) return kCarrylessCRC(crc, data);
  return tableCRC(crc, data);
}

}  // namespace vtx

using namespace vtx;

uint32_t UpdateCRC(uint32_t crc, uint32_t length, const void* data) {
  if (data == nullptr && length != 0) return DSMakeError(ERR_SYSTEM_FAILURE);
  return updateCRC(crc, byteView(data, length));
}
