#include "tests/support/bytes.h"

#include <algorithm>
#include <stdexcept>

namespace vtx::test {

Bytes::Bytes(const void* data, size_t size)
    : vector(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size) {}

Bytes& Bytes::u8(uint32_t value) { return fill(1, static_cast<uint8_t>(value)); }
Bytes& Bytes::u16(uint32_t value) { return u8(value).u8(value >> 8); }
Bytes& Bytes::u32(uint32_t value) { return u16(value).u16(value >> 16); }
Bytes& Bytes::be16(uint32_t value) { return u8(value >> 8).u8(value); }
Bytes& Bytes::be32(uint32_t value) { return be16(value >> 16).be16(value); }

Bytes& Bytes::words(std::initializer_list<uint32_t> values) {
  for (const uint32_t value : values) u32(value);
  return *this;
}

Bytes& Bytes::raw(std::span<const uint8_t> bytes) {
  insert(end(), bytes.begin(), bytes.end());
  return *this;
}

Bytes& Bytes::chars(std::string_view text) { return raw(Bytes(text.data(), text.size())); }

Bytes& Bytes::fill(size_t count, uint8_t value) {
  insert(end(), count, value);
  return *this;
}

Bytes& Bytes::align() { return fill((4 - size() % 4) % 4); }

Bytes& Bytes::counted(std::span<const uint8_t> bytes) { return u32(bytes.size()).raw(bytes); }

Bytes& Bytes::text(std::u16string_view units) {
  for (const char16_t unit : units) u16(unit);
  return u16(0);
}

Bytes& Bytes::string(std::u16string_view units) { return counted(Bytes{}.text(units)); }

Bytes Bytes::slice(size_t offset, size_t count) const {
  offset = std::min(offset, size());
  return {data() + offset, std::min(count, size() - offset)};
}

Bytes hex(std::string_view digits) {
  std::string packed{digits};
  std::erase(packed, ' ');
  Bytes bytes;
  for (size_t i = 0; i < packed.size(); i += 2)
    bytes.u8(std::stoul(packed.substr(i, 2), nullptr, 16));
  return bytes;
}

Bytes pattern(size_t size) {
  Bytes bytes(size);
  uint8_t* next = bytes.data();
  for (uint32_t i = 1; i <= size; ++i) *next++ = static_cast<uint8_t>(i * 2654435761U >> 24);
  return bytes;
}

std::ostream& operator<<(std::ostream& stream, const Bytes& bytes) {
  constexpr size_t kMostShown = 512;
  constexpr const char* kDigits = "0123456789abcdef";
  stream << bytes.size() << " bytes:";
  for (size_t i = 0; i < std::min(bytes.size(), kMostShown); ++i) {
    stream << (i % 4 == 0 ? " " : "") << kDigits[bytes[i] >> 4] << kDigits[bytes[i] & 15];
  }
  return stream;
}

void PrintTo(const Bytes& bytes, std::ostream* stream) { *stream << bytes; }

uint8_t Parser::u8() {
  const uint8_t value = message_.at(offset_);
  ++offset_;
  return value;
}

uint16_t Parser::u16() {
  const uint8_t low = u8();
  return static_cast<uint16_t>(low | u8() << 8);
}

uint32_t Parser::u32() {
  const uint32_t low = u16();
  return low | uint32_t{u16()} << 16;
}

uint16_t Parser::be16() { return __builtin_bswap16(u16()); }
uint32_t Parser::be32() { return __builtin_bswap32(u32()); }

Bytes Parser::raw(size_t count) {
  if (count > remaining()) throw std::out_of_range{"the message is too short"};
  offset_ += count;
  return message_.slice(offset_ - count, count);
}

Bytes Parser::rest() { return raw(remaining()); }
Bytes Parser::counted() { return raw(u32()); }

std::u16string Parser::string() {
  std::u16string units;
  for (Parser text{counted()}; text.remaining() > 2;) units += text.u16();
  return units;
}

Parser& Parser::align() {
  raw((4 - offset_ % 4) % 4);
  return *this;
}

std::u16string widen(std::string_view text) {
  std::u16string units;
  for (const unsigned char byte : text) units += byte;
  return units;
}

std::string narrow(std::u16string_view units) {
  std::string text;
  for (const char16_t unit : units) text += unit <= 0xFF ? static_cast<char>(unit) : '?';
  return text;
}

}  // namespace vtx::test
