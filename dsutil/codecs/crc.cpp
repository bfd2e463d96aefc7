#include "dsutil/codecs/crc.h"

#include <array>

#include "dsutil/error.h"

namespace vtx {
namespace {

constexpr uint32_t kReflectedPolynomial = 0xEDB88320;
constexpr size_t kStride = 16;

// kTables[n][byte] is the CRC of that byte followed by n zero bytes, so the look-ups for all the
// bytes of a stride are independent of each other.
constexpr auto kTables = [] {
  std::array<std::array<uint32_t, 256>, kStride> tables{};
  for (uint32_t byte = 0; byte < 256; ++byte) {
    uint32_t crc = byte;
    for (auto& table : tables) {
      for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) * kReflectedPolynomial);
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

}  // namespace

uint32_t updateCRC(uint32_t crc, ByteView data) {
  for (; data.size() >= kStride; data = data.subspan(kStride)) {
    const auto words = load<std::array<uint32_t, kStride / 4>>(data.data());
    crc = contribution(words[3], 0) ^ contribution(words[2], 4) ^ contribution(words[1], 8) ^
          contribution(words[0] ^ crc, 12);
  }
  for (const uint8_t byte : data) crc = kTables[0][(crc ^ byte) & 0xFF] ^ (crc >> 8);
  return crc;
}

}  // namespace vtx

using namespace vtx;

uint32_t UpdateCRC(uint32_t crc, uint32_t length, const void* data) {
  if (data == nullptr && length != 0) return DSMakeError(ERR_SYSTEM_FAILURE);
  return updateCRC(crc, byteView(data, length));
}
