#include "dsutil/text/code_page.h"

#include <algorithm>

#include "dsutil/output.h"
#include "dsutil/text/local_code_set.h"
#include "dsutil/text/number_text.h"

namespace vtx {
namespace {

constexpr size_t kEscapeDigits = 4;
constexpr uint32_t kBitsPerDigit = 4;
constexpr size_t kNoMapLength = 2;

int32_t checkConversion(const Conversion& conversion) {
  if ((conversion.codePage != 0 && conversion.codePage != kDefaultCodePage) ||
      (conversion.country != 0 && conversion.country != kDefaultCountry)) {
    return DSMakeError(ERR_NOT_IMPLEMENTED);
  }
  const bool hasLocalForm =
      conversion.escape < plainLocalEnd() || !encodeLocal(conversion.escape).empty();
  return hasLocalForm ? 0 : DSMakeError(ERR_INVALID_ESCAPE_CHAR);
}

// Four units as one word, the first in the lowest bits.
using UnitWord = uint64_t;
constexpr size_t kUnitsPerWord = sizeof(UnitWord) / sizeof(char16_t);
constexpr UnitWord kEachUnit = 0x0001'0001'0001'0001;
constexpr UnitWord kAboveASCII = 0xFF80 * kEachUnit;
constexpr char16_t kASCIIEnd = 0x80;
constexpr UnitWord kTopBits = 0x8000 * kEachUnit;

// Whether a unit of the word is 0. The lowest such unit turns into 0xFFFF when one is taken from
// each, and a unit above 0 never keeps its top bit both in `units - kEachUnit` and in `~units`.
bool hasZeroUnit(UnitWord units) { return ((units - kEachUnit) & ~units & kTopBits) != 0; }

// The low bytes of the four units, in their order: each step closes up the gaps between pairs.
uint32_t lowBytes(UnitWord units) {
  units &= 0x00FF * kEachUnit;
  units = (units | units >> 8) & 0x0000'FFFF'0000'FFFF;
  return static_cast<uint32_t>(units | units >> 16);
}

// Picks out the characters that are the same in both forms, which are copied without ado.
class PlainTest {
 public:
  explicit PlainTest(char16_t escape) : end_(plainLocalEnd()), escape_(escape) {}
  bool operator()(char16_t unit) const { return unit < end_ && unit != 0 && unit != escape_; }

  // Whether all four units are plain. False may also mean that they need a look one by one.
  bool all(UnitWord units) const {
    return end_ >= kASCIIEnd && (units & kAboveASCII) == 0 && !hasZeroUnit(units) &&
           !hasZeroUnit(units ^ (escape_ * kEachUnit));
  }

 private:
  char16_t end_;
  char16_t escape_;
};

// The value of the escape digits at `start`, or -1 if there are none.
int32_t escapedValue(const auto& text, size_t start) {
  if (text.length() - start < kEscapeDigits) return -1;
  int32_t value = 0;
  for (size_t index = start; index < start + kEscapeDigits; ++index) {
    const int32_t digit = uniHexVal(static_cast<char16_t>(text[index]));
    if (digit < 0) return -1;
    value = value << kBitsPerDigit | digit;
  }
  return value;
}

EncodedCharacter escaped(char16_t escape, char16_t unit) {
  EncodedCharacter form = encodeLocal(escape);
  for (size_t place = kEscapeDigits; place-- > 0;)
    form.bytes[form.length++] = "0123456789ABCDEF"[unit >> (place * kBitsPerDigit) & 0xF];
  return form;
}

bool hasNoMap(const Conversion& conversion) {
  return conversion.noMap != nullptr && conversion.noMap[0] != '\0';
}

bool cutsSilently(const Conversion& conversion) {
  return conversion.mayCut && hasNoMap(conversion);
}

// Whether an escape character before `next` would be read back as the start of an escape, or run
// into one.
bool looksLikeEscape(WireString text, size_t next) {
  return next < text.length() && (escapedValue(text, next) >= 0 || encodeLocal(text[next]).empty());
}

// What is written for one unit; empty when there is no way to write it.
EncodedCharacter localForm(const Conversion& conversion, WireString text, size_t index) {
  const char16_t unit = text[index];
  if (unit == conversion.escape && looksLikeEscape(text, index + 1)) return escaped(unit, unit);
  EncodedCharacter form = encodeLocal(unit);
  if (!form.empty()) return form;
  if (conversion.escape != 0) return escaped(conversion.escape, unit);
  if (hasNoMap(conversion))
    form.length = std::string_view{conversion.noMap}.copy(form.bytes.data(), kNoMapLength);
  return form;
}

// The unit that `text` starts with; not a unit when there is no way to read it.
DecodedCharacter unitForm(const Conversion& conversion, std::string_view text) {
  DecodedCharacter decoded = decodeLocalUnit(text);
  if (decoded.value == conversion.escape) {
    if (const int32_t value = escapedValue(text, decoded.length); value > 0)
      return {static_cast<char32_t>(value), decoded.length + kEscapeDigits};
  }
  if (!decoded.isUnit() && conversion.uniNoMap != 0) decoded.value = conversion.uniNoMap;
  return decoded;
}

// What became of a conversion into the room before the terminator.
struct Outcome {
  size_t length;
  int32_t error;
};

Outcome encodeUnits(const Conversion& conversion, WireString text, std::span<char> room) {
  const PlainTest isPlain{conversion.escape};
  size_t used = 0;
  for (size_t index = 0;; ++index) {
    const size_t runEnd = index + std::min(text.length() - index, room.size() - used);
    for (; runEnd - index >= kUnitsPerWord; index += kUnitsPerWord) {
      const auto units = load<UnitWord>(&text.bytes()[index * sizeof(char16_t)]);
      if (!isPlain.all(units)) break;
      store(&room[used], lowBytes(units));
      used += kUnitsPerWord;
    }
    for (; index < runEnd && isPlain(text[index]); ++index)
      room[used++] = static_cast<char>(text[index]);
    if (index == text.length() || text[index] == 0) return {used, 0};

    const EncodedCharacter form = localForm(conversion, text, index);
    if (form.empty()) return {used, ERR_NO_CHARACTER_MAPPING};
    if (form.length > room.size() - used) return {used, ERR_INSUFFICIENT_BUFFER};
    used += form.view().copy(&room[used], form.length);
  }
}

Outcome decodeBytes(const Conversion& conversion, std::string_view text, uint8_t* out,
                    size_t room) {
  const PlainTest isPlain{conversion.escape};
  size_t used = 0;
  const auto put = [&](char16_t unit) { store(out + used++ * sizeof unit, unit); };
  while (true) {
    for (; !text.empty() && used < room && isPlain(static_cast<uint8_t>(text.front()));
         text.remove_prefix(1)) {
      put(static_cast<uint8_t>(text.front()));
    }
    if (text.empty() || text.front() == '\0') return {used, 0};
    if (used == room) return {used, ERR_INSUFFICIENT_BUFFER};

    const DecodedCharacter form = unitForm(conversion, text);
    if (!form.isUnit()) return {used, ERR_NO_CHARACTER_MAPPING};
    put(static_cast<char16_t>(form.value));
    text.remove_prefix(form.length);
  }
}

uint32_t saturated(uint64_t size) {
  return static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX));
}

}  // namespace

int32_t toLocal(const Conversion& conversion, WireString text, std::span<char> out,
                size_t* length) {
  setIfWanted(length, 0);
  VTX_TRY(checkConversion(conversion));
  if (out.empty()) return cutsSilently(conversion) ? 0 : DSMakeError(ERR_INSUFFICIENT_BUFFER);

  const Outcome outcome = encodeUnits(conversion, text, out.first(out.size() - 1));
  out[outcome.length] = '\0';
  setIfWanted(length, outcome.length);
  return outcome.error == 0 || cutsSilently(conversion) ? 0 : DSMakeError(outcome.error);
}

int32_t fromLocal(const Conversion& conversion, std::string_view text, ByteSpan out,
                  size_t* length) {
  setIfWanted(length, 0);
  VTX_TRY(checkConversion(conversion));
  const size_t capacity = out.size() / sizeof(char16_t);
  if (capacity == 0) return conversion.uniNoMap != 0 ? 0 : DSMakeError(ERR_INSUFFICIENT_BUFFER);

  const Outcome outcome = decodeBytes(conversion, text, out.data(), capacity - 1);
  store(&out[outcome.length * sizeof(char16_t)], char16_t{0});
  setIfWanted(length, outcome.length);
  return outcome.error == 0 ? 0 : DSMakeError(outcome.error);
}

}  // namespace vtx

using namespace vtx;

int32_t UniToLocal(uint32_t codePage, uint32_t country, const char* noMap, char16_t escape,
                   const char16_t* text, uint32_t size, char* out) {
  return toLocal({.codePage = codePage, .country = country, .noMap = noMap, .escape = escape},
                 std::u16string_view{text}, {out, size});
}

int32_t UniFromLocal(uint32_t codePage, uint32_t country, char16_t uniNoMap, char16_t escape,
                     const char* text, uint32_t size, char16_t* out) {
  return fromLocal(
      {.codePage = codePage, .country = country, .uniNoMap = uniNoMap, .escape = escape}, text,
      byteSpan(out, size));
}

int32_t UniToLocalMaxSize(char16_t escape, uint32_t uniSize, uint32_t* localSize) {
  const uint64_t units = std::max<size_t>(uniSize / sizeof(char16_t), 1) - 1;
  *localSize = saturated(units * (escape != 0 ? 1 + kEscapeDigits : maxLocalLength()) + 1);
  return 0;
}

int32_t UniFromLocalMaxSize(uint32_t localSize, uint32_t* uniSize) {
  *uniSize = saturated(uint64_t{localSize} * sizeof(char16_t));
  return 0;
}
