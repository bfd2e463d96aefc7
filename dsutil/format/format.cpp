#include "dsutil/format/format.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "dsutil/bytes.h"
#include "dsutil/error.h"
#include "dsutil/format/directive.h"
#include "dsutil/text/number_text.h"

namespace vtx {
namespace {

constexpr uint8_t kNormalAttribute = 7;
constexpr uint8_t kBrightAttribute = 15;
constexpr uint32_t kBackgroundColours = 8;
constexpr uint32_t kBackgroundShift = 4;

constexpr uint32_t kEncoderScratchSize = 6;

// The characters of the flags and of the size modifiers, in the order of their bits.
constexpr std::string_view kFlagCharacters = "-+ #0";
constexpr std::string_view kSizeCharacters = "hlL";

int32_t printPercent(const Directive& directive) {
  directive.put("%");
  return 0;
}

int32_t printUnknown(const Directive& directive) {
  directive.put("<no formatter>");
  return 0;
}

int32_t switchEncoding(const Directive& directive) {
  directive.state.encode = directive.letter == 'N';
  return 0;
}

int32_t changeColour(const Directive& directive) {
  SPRINTF_INFO& state = directive.state;
  if (directive.has(SPRINTF_PLUS) && state.depth < std::size(state.attrStack)) {
    state.attrStack[state.depth++] = state.attr;
  } else if (directive.has(SPRINTF_LEFT) && state.depth > 0) {
    state.attr = state.attrStack[--state.depth];
  } else {
    state.attr = static_cast<uint8_t>(HighlightAttr(directive.width, directive.precision));
  }
  return 0;
}

// Gives one of our handlers the signature that tables have.
template <int32_t (*kPrint)(const Directive&)>
int32_t handler(int32_t letter, uint32_t width, uint32_t precision, uint32_t flags,
                SPRINTF_INFO* state, va_list* arguments) {
  return kPrint({letter, width, precision, flags, *state, arguments});
}

constexpr SprintfHandler kUnknown = handler<printUnknown>;

constexpr uint32_t kNoSlot = SPRINTF_SLOTS;

constexpr uint32_t slotOf(char letter) {
  if (letter >= 'a' && letter <= 'z') return SPRINTF_SLOT_LOWER_A + (letter - 'a');
  if (letter >= 'A' && letter <= 'Z') return SPRINTF_SLOT_UPPER_A + (letter - 'A');
  return letter == '%' ? SPRINTF_SLOT_PERCENT : kNoSlot;
}

const SprintfHandler* tableOf(const SPRINTF_INFO& state) {
  return state.table != nullptr ? state.table : SPrintFFormatters;
}

// Walks a format and calls the handlers.
class Parser {
 public:
  Parser(SPRINTF_INFO& state, const char* format, va_list* arguments)
      : state_(state), next_(format), arguments_(arguments) {}

  int32_t run() {
    while (*next_ != '\0') VTX_TRY(accept('%') ? directive() : literal());
    return 0;
  }

 private:
  int32_t literal() {
    const auto length = static_cast<uint32_t>(std::strcspn(next_, "%"));
    return callLiteralHandler(length, std::exchange(next_, next_ + length));
  }

  // It is variadic to give the handler an argument list that holds the text.
  int32_t callLiteralHandler(uint32_t length, ...) {
    va_list text;
    va_start(text, length);
    const int32_t error =
        tableOf(state_)[SPRINTF_SLOT_LITERAL](0, length, length, 0, &state_, &text);
    va_end(text);
    return error;
  }

  int32_t directive() {
    uint32_t flags = 0;
    while (const uint32_t flag = acceptFlag(kFlagCharacters, SPRINTF_LEFT)) flags |= flag;
    const uint32_t width = number();
    uint32_t precision = 0;
    if (accept('.')) {
      precision = number();
      flags |= bitsIf(precision == 0, SPRINTF_ZERO_PRECISION);
    }
    flags |= acceptFlag(kSizeCharacters, SPRINTF_SHORT);

    const char letter = *next_++;
    const uint32_t slot = slotOf(letter);
    if (slot == kNoSlot) return DSMakeError(ERR_INVALID_PARAMETER);
    return tableOf(state_)[slot](letter, width, precision, flags, &state_, arguments_);
  }

  bool accept(char wanted) {
    if (*next_ != wanted) return false;
    ++next_;
    return true;
  }

  uint32_t acceptFlag(std::string_view characters, uint32_t firstBit) {
    const size_t index = characters.find(*next_);
    if (index == std::string_view::npos) return 0;
    ++next_;
    return firstBit << index;
  }

  uint32_t number() {
    if (accept('*')) return va_arg(*arguments_, uint32_t);
    const uint32_t value = asciiToDecimal(next_);
    while (asciiDecVal(*next_) >= 0) ++next_;
    return value;
  }

  SPRINTF_INFO& state_;
  const char* next_;
  va_list* arguments_;
};

// Takes up to `wanted` bytes of the output, and gives them the present colour.
std::span<char> claim(SPRINTF_INFO& state, size_t wanted) {
  const auto count = static_cast<uint32_t>(std::min<size_t>(wanted, state.remaining));
  if (state.attrOut != nullptr) state.attrOut = std::fill_n(state.attrOut, count, state.attr);
  state.remaining -= count;
  return {std::exchange(state.out, state.out + count), count};
}

}  // namespace

void Directive::put(std::string_view text) const {
  const std::span<char> room = claim(state, text.size());
  text.copy(room.data(), room.size());
}

void Directive::repeat(char byte, uint32_t count) const {
  const std::span<char> room = claim(state, count);
  std::fill(room.begin(), room.end(), byte);
}

void Directive::putEncoded(std::string_view text) const {
  const auto encode = load<SprintfEncoder>(&tableOf(state)[SPRINTF_SLOT_ENCODER]);
  if (encode == nullptr || state.encode == 0) return put(text);
  for (; !text.empty() && state.remaining > 0; text.remove_prefix(1)) {
    char scratch[kEncoderScratchSize] = {};
    const char* replacement = encode(static_cast<uint8_t>(text.front()), scratch, sizeof scratch);
    put(replacement != nullptr ? replacement : text.substr(0, 1));
  }
}

}  // namespace vtx

using namespace vtx;

uint32_t ColorScreen = 1;

constinit SprintfHandler SPrintFFormatters[SPRINTF_SLOTS] = {
    handler<printString>,         // literal text
    handler<printPercent>,        // %
    handler<printAddress>,        // a
    kUnknown,                     // b
    handler<printCharacter>,      // c
    handler<printNumber>,         // d
    handler<printError>,          // e
    kUnknown,                     // f
    kUnknown,                     // g
    kUnknown,                     // h
    handler<printEntryID>,        // i
    kUnknown,                     // j
    kUnknown,                     // k
    kUnknown,                     // l
    kUnknown,                     // m
    handler<printEntryID>,        // n
    handler<printNumber>,         // o
    kUnknown,                     // p
    kUnknown,                     // q
    kUnknown,                     // r
    handler<printString>,         // s
    handler<printTime>,           // t
    handler<printNumber>,         // u
    handler<printVerb>,           // v
    kUnknown,                     // w
    handler<printNumber>,         // x
    kUnknown,                     // y
    kUnknown,                     // z
    handler<printEvent>,          // A
    kUnknown,                     // B
    handler<changeColour>,        // C
    handler<printDump>,           // D
    handler<printOutcome>,        // E
    kUnknown,                     // F
    handler<printGUID>,           // G
    kUnknown,                     // H
    kUnknown,                     // I
    kUnknown,                     // J
    kUnknown,                     // K
    kUnknown,                     // L
    kUnknown,                     // M
    handler<switchEncoding>,      // N
    handler<switchEncoding>,      // O
    kUnknown,                     // P
    kUnknown,                     // Q
    kUnknown,                     // R
    handler<printCountedString>,  // S
    handler<printTimeStamp>,      // T
    handler<printUnicode>,        // U
    handler<printTimeVector>,     // V
    kUnknown,                     // W
    handler<printNumber>,         // X
    kUnknown,                     // Y
    kUnknown,                     // Z
    nullptr,                      // the encoder
};

int32_t DSsprintf(uint32_t size, char* buffer, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int32_t length = DSvsprintf(size, buffer, nullptr, format, arguments);
  va_end(arguments);
  return length;
}

int32_t DSsprintfWithAttr(uint32_t size, char* buffer, uint8_t* attributes, const char* format,
                          ...) {
  va_list arguments;
  va_start(arguments, format);
  const int32_t length = DSvsprintf(size, buffer, attributes, format, arguments);
  va_end(arguments);
  return length;
}

int32_t DSvsprintf(uint32_t size, char* buffer, uint8_t* attributes, const char* format,
                   va_list arguments) {
  if (size == 0) return 0;
  SPRINTF_INFO state{.out = buffer,
                     .attrOut = attributes,
                     .remaining = size - 1,
                     .attr = kNormalAttribute,
                     .table = SPrintFFormatters};
  // Where va_list is an array, the parameter is a mere pointer, and its address no va_list*.
  va_list cursor;
  va_copy(cursor, arguments);
  Parser{state, format, &cursor}.run();
  va_end(cursor);
  *state.out = '\0';
  return static_cast<int32_t>(state.out - buffer);
}

int32_t DSsprintfWithInfo(SPRINTF_INFO* state, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Parser{*state, format, &arguments}.run();
  va_end(arguments);
  if (state->remaining > 0) *state->out = '\0';
  return 0;
}

void GetSprintfFormatters(SprintfHandler* copy) {
  std::copy_n(SPrintFFormatters, SPRINTF_SLOTS, copy);
}

void SetUnicodeStringHandler(SprintfHandler* table) {
  table[slotOf('U')] = handler<printUnicodeAsReferences>;
}

uint32_t DefaultAttr() { return kNormalAttribute; }

uint32_t HighlightAttr(uint32_t foreground, uint32_t background) {
  if (ColorScreen == 0) return foreground != 0 ? kBrightAttribute : kNormalAttribute;
  return foreground | (background % kBackgroundColours) << kBackgroundShift;
}
