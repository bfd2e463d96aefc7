#include "dsutil/codecs/object_identifier.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string_view>

#include "dsutil/wire/writer.h"

using namespace vtx;

namespace {

constexpr uint8_t kTag = 0x06;
constexpr size_t kHeaderSize = 2;
constexpr size_t kMinContentSize = 2;
constexpr size_t kSpareTextSize = 10;

// The first two arcs share one byte.
constexpr uint32_t kMaxFirstArc = 2;
constexpr uint32_t kSecondArcs = 40;

// The others are written in base 128, with the top bit set in all digits but the last.
constexpr int kDigitBits = 7;
constexpr uint8_t kDigitMask = 0x7F;
constexpr uint8_t kMoreDigits = 0x80;

// Takes one arc from the text, with the dot after it if another arc follows.
std::optional<uint32_t> takeArc(std::string_view& text) {
  uint32_t arc = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), arc);
  const auto digits = static_cast<size_t>(end - text.data());
  if (error != std::errc{} || arc == UINT32_MAX || (digits > 1 && text[0] == '0'))
    return std::nullopt;
  text.remove_prefix(digits);
  if (text.empty()) return arc;
  if (text.size() == 1 || text[0] != '.') return std::nullopt;
  text.remove_prefix(1);
  return arc;
}

void writeArc(Writer& der, uint32_t arc) {
  for (int shift = 4 * kDigitBits; shift > 0; shift -= kDigitBits) {
    if (arc >> shift != 0) der.u8(static_cast<uint8_t>(arc >> shift | kMoreDigits));
  }
  der.u8(arc & kDigitMask);
}

int32_t encodeContent(std::string_view text, Writer& content) {
  const std::optional<uint32_t> first = takeArc(text);
  const std::optional<uint32_t> second = takeArc(text);
  if (!first || !second || *first > kMaxFirstArc || *second >= kSecondArcs || text.empty()) {
    return DSMakeError(ERR_INVALID_OID_FORMAT);
  }
  content.u8(static_cast<uint8_t>(*first * kSecondArcs + *second));
  while (!text.empty() && content.ok()) {
    const std::optional<uint32_t> arc = takeArc(text);
    if (!arc) return DSMakeError(ERR_INVALID_OID_FORMAT);
    writeArc(content, *arc);
    if (content.offset() > UINT8_MAX) return DSMakeError(ERR_INVALID_OID_FORMAT);
  }
  return content.error();
}

uint32_t readArc(Reader& content) {
  for (uint32_t arc = 0;;) {
    if (arc > UINT32_MAX >> kDigitBits) content.fail();
    const uint8_t digit = content.u8();
    arc = arc << kDigitBits | (digit & kDigitMask);
    if ((digit & kMoreDigits) == 0) return arc;
  }
}

void printArc(Writer& text, uint32_t arc) {
  std::array<char, 10> digits;
  const char* end = std::to_chars(digits.begin(), digits.end(), arc).ptr;
  if (text.offset() != 0) text.u8('.');
  text.bytes(byteView(digits.data(), end - digits.data()));
  if (text.remaining() < kSpareTextSize) text.fail(ERR_INSUFFICIENT_BUFFER);
}

}  // namespace

int32_t DSEncodeASN1oid(const char* text, uint8_t* der, uint32_t size) {
  if (text == nullptr) return 0;
  if (der == nullptr || size <= kHeaderSize) return DSMakeError(ERR_INSUFFICIENT_BUFFER);
  std::fill_n(der, size, 0);

  Writer content{der + kHeaderSize, size - kHeaderSize};
  VTX_TRY(encodeContent(text, content));
  return Writer{der, kHeaderSize}.u8(kTag).u8(static_cast<uint8_t>(content.offset())).error();
}

int32_t DSDecodeASN1oid(uint32_t /*unused*/, uint32_t length, const uint8_t* der, uint32_t size,
                        char* text) {
  Writer output{text, size};
  if (der != nullptr && std::any_of(der, der + length, [](uint8_t byte) { return byte != 0; })) {
    Reader header{der, length};
    const uint8_t tag = header.u8();
    Reader content{header.bytes(header.u8())};
    if (tag != kTag || content.remaining() < kMinContentSize)
      return DSMakeError(ERR_INVALID_OID_FORMAT);

    const uint8_t firstArcs = content.u8();
    printArc(output, firstArcs / kSecondArcs);
    printArc(output, firstArcs % kSecondArcs);
    while (!content.atEnd()) printArc(output, readArc(content));
    VTX_TRY(content.errorAs(ERR_INVALID_OID_FORMAT));
  }
  return output.u8(0).error();
}
