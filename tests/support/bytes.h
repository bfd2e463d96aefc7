// Building and taking apart messages in tests. It shares no code with the library's Reader and
// Writer: two sides that share an encoder agree even when both are wrong.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vtx::test {

// A message under construction. Integers are little-endian unless named be.
class Bytes : public std::vector<uint8_t> {
 public:
  using vector::vector;
  Bytes(const void* data, size_t size);
  explicit Bytes(std::span<const uint8_t> bytes) : Bytes(bytes.data(), bytes.size()) {}

  Bytes& u8(uint32_t value);
  Bytes& u16(uint32_t value);
  Bytes& u32(uint32_t value);
  Bytes& be16(uint32_t value);
  Bytes& be32(uint32_t value);
  Bytes& words(std::initializer_list<uint32_t> values);
  Bytes& raw(std::span<const uint8_t> bytes);
  Bytes& chars(std::string_view text);
  Bytes& fill(size_t count, uint8_t value = 0);
  // Zeros up to a multiple of 4.
  Bytes& align();
  // A u32 count and the bytes.
  Bytes& counted(std::span<const uint8_t> bytes);
  // UTF-16 text with its terminator, bare and after its u32 byte count.
  Bytes& text(std::u16string_view units);
  Bytes& string(std::u16string_view units);

  Bytes slice(size_t offset, size_t count = SIZE_MAX) const;
};

// From pairs of hex digits; blanks between them are ignored.
Bytes hex(std::string_view digits);

// `size` bytes that do not repeat early, so that a misplaced piece shows.
Bytes pattern(size_t size);

std::ostream& operator<<(std::ostream& stream, const Bytes& bytes);
void PrintTo(const Bytes& bytes, std::ostream* stream);

// Reads a message front to back. Throws std::out_of_range past its end.
class Parser {
 public:
  explicit Parser(Bytes message) : message_(std::move(message)) {}

  uint8_t u8();
  uint16_t u16();
  uint32_t u32();
  uint16_t be16();
  uint32_t be32();
  Bytes raw(size_t count);
  Bytes rest();
  Bytes counted();
  // Without its terminator.
  std::u16string string();
  Parser& align();

  size_t remaining() const { return message_.size() - offset_; }

 private:
  Bytes message_;
  size_t offset_ = 0;
};

// Between Latin-1 and UTF-16.
std::u16string widen(std::string_view text);
std::string narrow(std::u16string_view units);

}  // namespace vtx::test
