#include "crypto/ber/element.h"

#include <bit>

#include "crypto/ber/tags.h"
#include "dsutil/bits.h"

namespace vtx::ber {
namespace {

// In the first identifier octet: the number follows in base 128, each digit but the last marked.
constexpr uint8_t kHighTagNumber = 0x1F;
constexpr uint8_t kMoreDigits = 0x80;
constexpr uint32_t kTagNumberLimit = 0x7FFFFFFF;

// In the first length octet: the other bits count the octets that follow. None is indefinite.
constexpr uint8_t kLongForm = 0x80;
constexpr uint32_t kMaxLengthOctets = sizeof(uint32_t);
constexpr uint32_t kMaxNesting = 32;

constexpr uint8_t kEndOfContents[] = {0, 0};

struct Header {
  ByteView identifier;
  bool indefinite;
  uint32_t length;
};

// 1 for a BIT STRING, whose contents start with the count of their unused bits.
size_t unusedBitsOctets(uint8_t tag) { return (tag & ~kConstructed) == kBitString ? 1 : 0; }

void skipTagNumber(Reader& input) {
  uint64_t number = 0;
  uint8_t digit = 0;
  do {
    digit = input.u8();
    number = number << 7 | (digit & ~kMoreDigits);
    if (number >= kTagNumberLimit) input.fail();
  } while (hasAny(digit, kMoreDigits));
}

Header readHeader(Reader& input) {
  const uint8_t* start = input.position();
  const uint8_t tag = input.u8();
  if (hasAll(tag, kHighTagNumber)) skipTagNumber(input);
  const ByteView identifier{start, input.position()};

  const uint8_t first = input.u8();
  if (first < kLongForm) return {identifier, false, first};

  const uint32_t octets = first - kLongForm;
  const bool indefinite = octets == 0;
  if (octets > kMaxLengthOctets || (indefinite && !hasAny(tag, kConstructed))) input.fail();
  uint32_t length = 0;
  for (const uint8_t octet : input.bytes(octets)) length = length << 8 | octet;
  return {identifier, indefinite, length};
}

bool skipEndOfContents(Reader& input) {
  Reader ahead = input;
  if (ahead.remaining() < sizeof kEndOfContents) return false;
  if (!sameBytes(ahead.bytes(sizeof kEndOfContents), kEndOfContents)) return false;
  input = ahead;
  return true;
}

// Walks the elements within, since two zeros inside one of them end nothing.
ByteView readIndefiniteContents(Reader& input) {
  const uint8_t* start = input.position();
  for (uint32_t open = 1; open > 0 && input.ok();) {
    if (skipEndOfContents(input)) {
      --open;
      continue;
    }
    const Header inner = readHeader(input);
    input.skip(inner.length);
    if (inner.indefinite && ++open > kMaxNesting) input.fail();
  }
  return input.ok() ? ByteView{start, input.position() - sizeof kEndOfContents} : ByteView{};
}

// How many octets follow the first in the shortest form of a length.
uint32_t longFormOctets(uint64_t length) {
  return length < kLongForm ? 0 : static_cast<uint32_t>(std::bit_width(length) + 7) / 8;
}

}  // namespace

ByteView KASN1Element::value() const { return contents.subspan(unusedBitsOctets(tag())); }

std::optional<KASN1Element> readElement(Reader& input) {
  const uint8_t* start = input.position();
  const Header header = readHeader(input);
  const ByteView contents =
      header.indefinite ? readIndefiniteContents(input) : input.bytes(header.length);
  if (!input.ok() || contents.size() < unusedBitsOctets(*start)) return std::nullopt;
  return KASN1Element{{start, input.position()}, header.identifier, contents};
}

std::optional<KASN1Element> readElement(const void* data, uint32_t size) {
  if (data == nullptr) return std::nullopt;
  Reader input{data, size};
  return readElement(input);
}

void copyToSlot(ByteView value, KASN1Slot& slot) {
  if (slot.data != nullptr && value.size() <= slot.length) copyBytes(slot.data, value);
  slot.length = size32(value);
}

uint64_t encodedSize(uint8_t tag, uint64_t length) {
  const uint64_t contents = unusedBitsOctets(tag) + length;
  return sizeof tag + 1 + longFormOctets(contents) + contents;
}

Writer& writeHeader(Writer& output, uint8_t tag, uint64_t length) {
  const uint64_t contents = unusedBitsOctets(tag) + length;
  const uint32_t octets = longFormOctets(contents);
  output.u8(tag).u8(static_cast<uint8_t>(octets == 0 ? contents : kLongForm | octets));
  for (uint32_t left = octets; left > 0; --left) {
    output.u8(static_cast<uint8_t>(contents >> 8 * (left - 1)));
  }
  return output.zeros(unusedBitsOctets(tag));
}

}  // namespace vtx::ber

using namespace vtx;
using namespace vtx::ber;

uint32_t KASN1_lengthBER(const void* data, uint32_t size) {
  const auto element = readElement(data, size);
  return element ? size32(element->whole) : 0;
}

uint32_t KASN1_computeLengthBER(const void* data) { return KASN1_lengthBER(data, kUnbounded); }

int32_t KASN1_compareBERLen(const void* first, uint32_t firstSize, const void* second,
                            uint32_t secondSize) {
  const auto a = readElement(first, firstSize);
  const auto b = readElement(second, secondSize);
  if (!a || !b) return KASN1_INVALID;
  const bool same = sameBytes(a->identifier, b->identifier) && sameBytes(a->contents, b->contents);
  return same ? 0 : KASN1_MISMATCH;
}

int32_t KASN1_compareBER(const void* first, const void* second) {
  return KASN1_compareBERLen(first, kUnbounded, second, kUnbounded);
}

int32_t KASN1_decodeBERLen(const void* data, uint32_t size, KASN1Slot* contents) {
  const auto element = readElement(data, size);
  if (!element) return KASN1_INVALID;
  copyToSlot(element->value(), *contents);
  return 0;
}

int32_t KASN1_decodeBER(const void* data, KASN1Slot* contents) {
  return KASN1_decodeBERLen(data, kUnbounded, contents);
}

int32_t KASN1_encodeBER(const KASN1Slot* contents, const uint8_t* tag, void* buffer,
                        uint32_t* size) {
  const ByteView value = byteView(contents->data, contents->length);
  return encodeInto(buffer, size, *tag, value.size(), [&](Writer& output) { output.bytes(value); });
}
