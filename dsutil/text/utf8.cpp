#include "dsutil/text/utf8.h"

#include <bit>

namespace vtx {
namespace {

constexpr size_t kLongestSequence = 6;

// Each byte after the first is 10xxxxxx.
constexpr uint32_t kTrailBits = 6;
constexpr uint32_t kTrailValue = 0x3F;
constexpr uint32_t kTrailMark = 0x80;

// The first byte starts with as many ones as the sequence has bytes.
constexpr uint32_t leadMark(size_t length) { return (0xFF00u >> length) & 0xFF; }

constexpr size_t lengthOf(char32_t character) {
  if (character < kAsciiEnd) return 1;
  // n bytes hold 5n + 1 bits.
  return (static_cast<size_t>(std::bit_width(uint32_t{character})) + 3) / 5;
}

}  // namespace

EncodedCharacter encodeUtf8(char32_t character) {
  EncodedCharacter encoded{.length = lengthOf(character)};
  for (size_t index = encoded.length - 1; index > 0; --index, character >>= kTrailBits)
    encoded.bytes[index] = static_cast<char>(kTrailMark | (character & kTrailValue));
  if (encoded.length > 1) character |= leadMark(encoded.length);
  encoded.bytes[0] = static_cast<char>(character);
  return encoded;
}

DecodedCharacter decodeUtf8(std::string_view text) {
  const auto lead = static_cast<uint8_t>(text.front());
  if (lead < kAsciiEnd) return {lead};
  const auto length = static_cast<size_t>(std::countl_one(lead));
  if (length == 1 || length > kLongestSequence || length > text.size()) return {};

  char32_t value = lead & ~leadMark(length);
  for (size_t index = 1; index < length; ++index) {
    const auto trail = static_cast<uint8_t>(text[index]);
    if ((trail & ~kTrailValue) != kTrailMark) return {};
    value = value << kTrailBits | (trail & kTrailValue);
  }
  return {lengthOf(value) == length ? value : DecodedCharacter::kMalformed, length};
}

}  // namespace vtx
