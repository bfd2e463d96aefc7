#include "dsutil/text/number_text.h"

#include <cstdio>

#include "dsutil/bits.h"
#include "dsutil/text/code_page.h"

using namespace vtx;

namespace {

constexpr uint32_t kDecimal = 10;
constexpr uint32_t kHexadecimal = 16;

int32_t digitValue(int32_t character, uint32_t base) {
  if (character >= '0' && character <= '9') return character - '0';
  if (base == kDecimal) return -1;
  if (character >= 'a' && character <= 'f') return character - 'a' + int32_t{kDecimal};
  if (character >= 'A' && character <= 'F') return character - 'A' + int32_t{kDecimal};
  return -1;
}

// Moves `text` past the digits that it starts with.
template <class Char>
uint32_t takeDigits(const Char*& text, uint32_t base) {
  uint32_t value = 0;
  for (; digitValue(*text, base) >= 0; ++text) value = value * base + digitValue(*text, base);
  return value;
}

template <class Char>
int32_t parseNumber(const Char* text, uint32_t* value, uint32_t flags) {
  if (text == nullptr || value == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);

  const bool negative = text[0] == '-';
  uint32_t base = kDecimal;
  if (hasAny(flags, NUMBER_ALLOW_HEX) && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = kHexadecimal;
    text += 2;
  } else if (hasAny(flags, NUMBER_ALLOW_SIGN) && (negative || text[0] == '+')) {
    ++text;
  }

  const Char* digits = text;
  const uint32_t magnitude = takeDigits(text, base);
  if (text == digits || *text != 0) return DSMakeError(ERR_INVALID_PARAMETER);
  *value = negative ? 0 - magnitude : magnitude;
  return 0;
}

}  // namespace

int32_t uniHexVal(char16_t unit) { return digitValue(unit, kHexadecimal); }
int32_t asciiHexVal(char byte) { return digitValue(byte, kHexadecimal); }
int32_t uniDecVal(char16_t unit) { return digitValue(unit, kDecimal); }
int32_t asciiDecVal(char byte) { return digitValue(byte, kDecimal); }

uint32_t unicodeToHex(const char16_t* text) { return takeDigits(text, kHexadecimal); }
uint32_t asciiToHex(const char* text) { return takeDigits(text, kHexadecimal); }
uint32_t unicodeToDecimal(const char16_t* text) { return takeDigits(text, kDecimal); }
uint32_t asciiToDecimal(const char* text) { return takeDigits(text, kDecimal); }

int32_t UnicodeToNumber(const char16_t* text, uint32_t* value, uint32_t flags) {
  return parseNumber(text, value, flags);
}

int32_t AsciiToNumber(const char* text, uint32_t* value, uint32_t flags) {
  return parseNumber(text, value, flags);
}

int32_t hexToUnicode(uint32_t value, char16_t* out, uint32_t size) {
  char digits[sizeof "FFFFFFFF"];
  std::snprintf(digits, sizeof digits, "%X", value);
  return fromLocal({}, digits, byteSpan(out, size));
}
