#pragma once

#include <cstddef>

#include "dsutil/bytes.h"
#include "dsutil/error.h"
#include "dsutil/wire/wire_string.h"
#include "vtx/address.h"
#include "vtx/types.h"

namespace vtx {

// The bytes between a C cursor and its limit. A null limit sets no bound.
inline size_t roomBetween(const uint8_t* cursor, const uint8_t* limit) {
  if (limit == nullptr) return PTRDIFF_MAX;
  return cursor < limit ? static_cast<size_t>(limit - cursor) : 0;
}

// A bounded cursor over untrusted bytes. The first error sticks: from then on every read gives
// zero or an empty view, so a decoder reads all its fields and asks ok() once, before it acts on
// them. Reading past the end or a malformed item is ERR_INVALID_REQUEST.
//
// A copy is an independent cursor, which is the way to look ahead.
class Reader {
 public:
  Reader() = default;
  explicit Reader(ByteView message) : base_(message.data()), next_(base_), left_(message.size()) {}
  Reader(const void* message, size_t size) : Reader(byteView(message, size)) {}

  // Over a C cursor and its limit. Padding is measured from `base`, or else from the cursor.
  static Reader between(const uint8_t* cursor, const uint8_t* limit,
                        const uint8_t* base = nullptr) {
    Reader reader{cursor, roomBetween(cursor, limit)};
    if (base != nullptr) reader.base_ = base;
    return reader;
  }

  bool ok() const { return error_ == 0; }
  int32_t error() const { return error_; }
  // 0, or `code` in place of whatever went wrong.
  int32_t errorAs(int32_t code) const { return ok() ? 0 : DSMakeError(code); }

  // Keeps a non-zero `result` as the error, unless there is one already.
  Reader& check(int32_t result) {
    if (result != 0 && ok()) {
      error_ = result;
      left_ = 0;
    }
    return *this;
  }
  Reader& fail(int32_t code = ERR_INVALID_REQUEST) {
    return ok() ? check(DSMakeError(code)) : *this;
  }

  const uint8_t* position() const { return next_; }
  size_t offset() const { return static_cast<size_t>(next_ - base_); }
  size_t remaining() const { return left_; }
  bool atEnd() const { return left_ == 0; }

  // A copy that measures padding from here on, for a record that aligns to its own start.
  Reader rebased() const {
    Reader copy = *this;
    copy.base_ = next_;
    return copy;
  }

  ByteView bytes(size_t size) {
    if (size > left_) {
      fail();
      return {};
    }
    const ByteView taken{next_, size};
    next_ += size;
    left_ -= size;
    return taken;
  }
  ByteView rest() { return bytes(left_); }

  Reader& skip(size_t size) {
    bytes(size);
    return *this;
  }
  Reader& align(size_t alignment = 4) { return skip(paddingTo(alignment, offset())); }

  // A value whose bytes are the same in memory and on the wire.
  template <class T>
  T value() {
    const ByteView raw = bytes(sizeof(T));
    return raw.empty() ? T{} : load<T>(raw.data());
  }

  uint8_t u8() { return value<uint8_t>(); }
  uint16_t u16() { return value<uint16_t>(); }
  uint32_t u32() { return value<uint32_t>(); }
  int32_t i32() { return value<int32_t>(); }
  uint16_t be16() { return __builtin_bswap16(u16()); }
  uint32_t be32() { return __builtin_bswap32(u32()); }
  bool boolean() { return u8() != 0; }
  TIMESTAMP timeStamp() { return value<TIMESTAMP>(); }
  GUID guid() { return value<GUID>(); }

  // A u32 count of items that take at least `itemSize` bytes each. One that the rest of the message
  // cannot hold is an error, so the result is safe to loop over and to multiply.
  uint32_t count(size_t itemSize) {
    const uint32_t items = u32();
    if (items > left_ / itemSize) fail();
    return ok() ? items : 0;
  }

  // A u32 byte count and that many bytes.
  ByteView data() { return bytes(u32()); }

  // Terminated UTF-16 text of `size` bytes. No bytes at all are the empty text.
  WireString text(size_t size) {
    const ByteView raw = bytes(size);
    if (raw.empty()) return {};
    if (size % sizeof(char16_t) != 0 || load<char16_t>(&raw[size - sizeof(char16_t)]) != 0) {
      fail();
      return {};
    }
    return WireString{raw.first(size - sizeof(char16_t))};
  }

  // A u32 byte count and terminated UTF-16 text.
  WireString string() { return text(u32()); }

  // A referral, checked and left where it lies; null after an error.
  const Referral* referral();

 private:
  const uint8_t* base_ = nullptr;
  const uint8_t* next_ = nullptr;
  size_t left_ = 0;
  int32_t error_ = 0;
};

// A block that a caller hands over, which alone knows where it ends; empty for null.
inline Reader trustingReader(const void* block) {
  return block == nullptr ? Reader{} : Reader::between(static_cast<const uint8_t*>(block), nullptr);
}

// The body of an exported reader: runs `decode` on a Reader over the caller's cursor, and moves
// that cursor only on success.
template <class Decode>
int32_t readAt(const uint8_t** cursor, const uint8_t* limit, Decode decode) {
  Reader reader = Reader::between(*cursor, limit);
  decode(reader);
  if (reader.ok()) *cursor = reader.position();
  return reader.error();
}

}  // namespace vtx
