// Single characters in UTF-8, as RFC 2279 has it: up to six bytes, and no overlong forms.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vtx {

constexpr char32_t kAsciiEnd = 0x80;
constexpr char32_t kLastUnit = 0xFFFF;

// The bytes of one character; none when it has no form in the code set.
struct EncodedCharacter {
  static constexpr size_t kMaxLength = 16;

  std::array<char, kMaxLength> bytes;
  size_t length = 0;

  bool empty() const { return length == 0; }
  std::string_view view() const { return {bytes.data(), length}; }
};

// The character at the start of a text.
struct DecodedCharacter {
  static constexpr char32_t kMalformed = UINT32_MAX;

  char32_t value = kMalformed;
  size_t length = 1;

  bool malformed() const { return value == kMalformed; }
  // Whether one UTF-16 unit can hold it.
  bool isUnit() const { return value <= kLastUnit; }
};

EncodedCharacter encodeUtf8(char32_t character);

// `text` is not empty. Nothing is read beyond the character, or the byte that shows it malformed.
DecodedCharacter decodeUtf8(std::string_view text);

}  // namespace vtx
