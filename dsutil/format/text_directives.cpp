#include <algorithm>
#include <charconv>
#include <cstring>

#include "dsutil/format/directive.h"
#include "dsutil/memory/scratch.h"
#include "dsutil/text/code_page.h"
#include "dsutil/text/utf8.h"

namespace vtx {
namespace {

constexpr const char* kNullText = "<null>";
constexpr const char* kDefaultLocalNoMap = "~";

// Holds whatever a trace line has room for.
constexpr size_t kInlineTextSize = 256;

constexpr uint32_t kDumpLineBytes = 16;

// The most characters of a text that a directive shows.
uint32_t lengthLimit(const Directive& directive) {
  const uint32_t room = directive.state.remaining;
  return directive.hasPrecision() ? std::min(directive.precision, room) : room;
}

// Calls `putText` for a text of `length` characters, with blanks on one side up to the width.
template <class PutText>
int32_t putField(const Directive& directive, size_t length, PutText putText) {
  const size_t width = std::min(directive.width, directive.state.remaining);
  const auto pad = [&] {
    for (size_t column = length; column < width; ++column) directive.putEncoded(" ");
  };
  if (!directive.has(SPRINTF_LEFT)) pad();
  putText();
  if (directive.has(SPRINTF_LEFT)) pad();
  return 0;
}

int32_t putField(const Directive& directive, std::string_view text) {
  text = text.substr(0, lengthLimit(directive));
  return putField(directive, text.size(), [&] { directive.putEncoded(text); });
}

// The units to be shown of a text that may lie at an odd address, as one in a message does.
WireString shownUnits(const Directive& directive, const uint8_t* text) {
  const uint32_t limit = lengthLimit(directive);
  size_t length = 0;
  while (length < limit && load<char16_t>(text + length * sizeof(char16_t)) != 0) ++length;
  return WireString{{text, length * sizeof(char16_t)}};
}

// Calls `put` with each piece of the text in which "&#233;" stands for what is not ASCII.
template <class Put>
void forEachReference(WireString text, Put put) {
  for (size_t index = 0; index < text.length(); ++index) {
    char piece[sizeof "&#65535;"];
    const char16_t unit = text[index];
    put(std::string_view{
        piece, static_cast<size_t>(
                   DSsprintf(sizeof piece, piece, unit < kAsciiEnd ? "%c" : "&#%d;", unit))});
  }
}

int baseOf(int32_t letter) {
  if (letter == 'o') return 8;
  return letter == 'x' || letter == 'X' ? 16 : 10;
}

std::string_view prefixOf(const Directive& directive, uint32_t value) {
  if (directive.letter == 'd') {
    if (static_cast<int32_t>(value) < 0) return "-";
    return directive.has(SPRINTF_PLUS) ? "+" : "";
  }
  if (!directive.has(SPRINTF_ALTERNATE) || value == 0) return "";
  if (directive.letter == 'X') return "0X";
  return directive.letter == 'x' ? "0x" : "";
}

// A last unit that the data does not fill is shown as if zeros followed.
void putDumpUnits(const Directive& directive, ByteView line) {
  const bool wide =
      directive.precision == sizeof(uint32_t) || directive.precision == sizeof(uint16_t);
  const uint32_t unitSize = wide ? directive.precision : 1;
  const uint32_t digits = 2 * unitSize;
  for (size_t offset = 0; offset < kDumpLineBytes; offset += unitSize) {
    if (offset < line.size()) {
      uint32_t unit = 0;
      copyBytes(&unit, line.subspan(offset, std::min<size_t>(unitSize, line.size() - offset)));
      directive.print(" %0*X", digits, unit);
    } else {
      directive.repeat(' ', 1 + digits);
    }
  }
}

void putDumpCharacters(const Directive& directive, ByteView line) {
  for (const uint8_t byte : line) {
    const auto character = static_cast<char>(byte);
    if (byte > ' ' && byte <= '~') {
      directive.putEncoded({&character, 1});
    } else {
      directive.put(".");
    }
  }
}

}  // namespace

int32_t printString(const Directive& directive) {
  const auto* text = directive.take<const char*>();
  if (text == nullptr) return putField(directive, kNullText);
  return putField(directive, {text, strnlen(text, lengthLimit(directive))});
}

int32_t printCountedString(const Directive& directive) {
  const auto* counted = directive.take<const char*>();
  if (counted == nullptr) return putField(directive, kNullText);
  return putField(directive, {counted + 1, static_cast<uint8_t>(counted[0])});
}

int32_t printUnicode(const Directive& directive) {
  const auto* text = directive.take<const uint8_t*>();
  if (text == nullptr) return putField(directive, kNullText);
  const WireString units = shownUnits(directive, text);

  const SPRINTF_INFO& state = directive.state;
  const Conversion conversion{.codePage = state.codePage,
                              .country = state.country,
                              .noMap = kDefaultLocalNoMap,
                              .escape = state.useEscape != 0 ? state.escape : char16_t{0}};
  const uint64_t longest = uint64_t{units.length()} * EncodedCharacter::kMaxLength;
  Scratch<char, kInlineTextSize> local;
  VTX_TRY(local.resize(static_cast<size_t>(std::min<uint64_t>(longest, state.remaining)) + 1));
  size_t length = 0;
  VTX_TRY(toLocal(conversion, units, local.span(), &length));
  return putField(directive, units.length(), [&] { directive.putEncoded({local.data(), length}); });
}

int32_t printUnicodeAsReferences(const Directive& directive) {
  const auto* text = directive.take<const uint8_t*>();
  if (text == nullptr) return putField(directive, kNullText);
  const WireString units = shownUnits(directive, text);

  size_t length = 0;
  forEachReference(units, [&](std::string_view piece) { length += piece.size(); });
  return putField(directive, length, [&] {
    forEachReference(units, [&](std::string_view piece) { directive.put(piece); });
  });
}

int32_t printCharacter(const Directive& directive) {
  const auto character = static_cast<char>(directive.take<int>());
  directive.putEncoded({&character, 1});
  return 0;
}

int32_t printNumber(const Directive& directive) {
  auto value = directive.take<uint32_t>();
  if (directive.has(SPRINTF_SHORT)) value = static_cast<uint16_t>(value);
  const std::string_view prefix = prefixOf(directive, value);
  if (prefix == "-") value = 0 - value;

  char digits[sizeof "37777777777"];
  char* end = std::to_chars(digits, std::end(digits), value, baseOf(directive.letter)).ptr;
  if (directive.letter == 'X') {
    for (char& digit : std::span{digits, end})
      digit = static_cast<char>(digit >= 'a' ? digit - 'a' + 'A' : digit);
  }

  const auto count = static_cast<uint32_t>(end - digits);
  const uint32_t width = directive.width - std::min(directive.width, size32(prefix));
  const uint32_t filled =
      std::max(count, directive.has(SPRINTF_ZEROS) ? width : directive.precision);
  const uint32_t blanks = std::max(width, filled) - filled;
  if (!directive.has(SPRINTF_LEFT)) directive.repeat(' ', blanks);
  directive.put(prefix);
  directive.repeat('0', filled - count);
  directive.put({digits, count});
  if (directive.has(SPRINTF_LEFT)) directive.repeat(' ', blanks);
  return 0;
}

int32_t printDump(const Directive& directive) {
  const auto* data = directive.take<const uint8_t*>();
  if (data == nullptr || directive.width == 0) return 0;

  // Whole lines only, of which the widest takes nine columns for every two bytes.
  const uint64_t fitting = uint64_t{directive.state.remaining} * 2 / 9 / kDumpLineBytes;
  const auto size =
      static_cast<uint32_t>(std::min<uint64_t>(directive.width, fitting * kDumpLineBytes));
  for (uint32_t offset = 0; offset < size; offset += kDumpLineBytes) {
    const ByteView line{data + offset, std::min(kDumpLineBytes, size - offset)};
    directive.print("\r\n%04X ", offset);
    putDumpUnits(directive, line);
    directive.put(" ");
    putDumpCharacters(directive, line);
  }
  return directive.print("\r\n");
}

}  // namespace vtx
