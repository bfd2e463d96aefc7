#pragma once

#include <string_view>

#include "dsutil/bytes.h"
#include "dsutil/error.h"
#include "dsutil/wire/reader.h"

namespace vtx {

// A u32 that is filled in once what follows it has been written. It does nothing when the writer
// had no room for it.
class Placeholder {
 public:
  explicit Placeholder(ByteSpan slot = {}) : slot_(slot) {}

  void set(uint32_t value) const {
    if (!slot_.empty()) store(slot_.data(), value);
  }

 private:
  ByteSpan slot_;
};

// A bounded cursor that builds a message. The first error sticks and later calls do nothing, so an
// encoder writes all its fields and asks error() once. Lack of room is ERR_INSUFFICIENT_BUFFER.
//
// Every field returns `Self`, so that a class which adds fields of its own can chain them with
// these. Everyone else uses Writer.
template <class Self>
class BasicWriter {
 public:
  BasicWriter() = default;
  explicit BasicWriter(ByteSpan buffer) { restart(buffer); }
  BasicWriter(void* buffer, size_t size) : BasicWriter(byteSpan(buffer, size)) {}

  bool ok() const { return error_ == 0; }
  int32_t error() const { return error_; }

  // Keeps a non-zero `result` as the error, unless there is one already.
  Self& check(int32_t result) {
    if (ok()) error_ = result;
    return self();
  }
  Self& fail(int32_t code) { return ok() ? check(DSMakeError(code)) : self(); }

  uint8_t* position() const { return next_; }
  size_t offset() const { return static_cast<size_t>(next_ - base_); }
  size_t remaining() const { return left_; }
  ByteSpan written() const { return {base_, offset()}; }

  // Goes back to an earlier offset() and forgets the error, to take back an item that did not fit.
  Self& rewind(size_t earlierOffset = 0) {
    left_ += offset() - earlierOffset;
    next_ = base_ + earlierOffset;
    error_ = 0;
    return self();
  }

  // Takes `size` bytes for the caller to fill; empty after an error.
  ByteSpan reserve(size_t size) {
    if (size > left_) fail(ERR_INSUFFICIENT_BUFFER);
    if (!ok()) return {};
    const ByteSpan taken{next_, size};
    next_ += size;
    left_ -= size;
    return taken;
  }
  Placeholder placeholder() {
    const Placeholder slot{reserve(sizeof(uint32_t))};
    slot.set(0);
    return slot;
  }

  Self& bytes(ByteView source) {
    if (const ByteSpan target = reserve(source.size()); !target.empty()) {
      std::memcpy(target.data(), source.data(), target.size());
    }
    return self();
  }
  Self& zeros(size_t size) {
    for (uint8_t& byte : reserve(size)) byte = 0;
    return self();
  }
  Self& align(size_t alignment = 4) { return zeros(paddingTo(alignment, offset())); }

  // A value whose bytes are the same in memory and on the wire.
  template <class T>
  Self& value(const T& source) {
    return bytes(byteView(&source, sizeof source));
  }

  Self& u8(uint8_t number) { return value(number); }
  Self& u16(uint16_t number) { return value(number); }
  Self& u32(uint32_t number) { return value(number); }
  Self& i32(int32_t number) { return value(number); }
  Self& be16(uint16_t number) { return u16(__builtin_bswap16(number)); }
  Self& be32(uint32_t number) { return u32(__builtin_bswap32(number)); }
  Self& boolean(bool truth) { return u8(truth ? 1 : 0); }
  Self& timeStamp(const TIMESTAMP& stamp) { return value(stamp); }
  Self& guid(const GUID& id) { return value(id); }

  // A u32 byte count and the bytes.
  Self& data(ByteView source) { return u32(size32(source)).bytes(source); }

  // A u32 byte count of whatever `encode` goes on to write.
  template <class Encode>
  Self& sized(Encode encode) {
    const Placeholder size = placeholder();
    const size_t start = offset();
    encode();
    size.set(static_cast<uint32_t>(offset() - start));
    return self();
  }

  // Runs `encode` on a Writer that measures padding from here, for a record that aligns to its own
  // start.
  template <class Encode>
  Self& record(Encode encode);

  // A u32 count and the values.
  Self& array(std::span<const uint32_t> values) {
    return u32(size32(values)).bytes(byteView(values.data(), values.size_bytes()));
  }

  // UTF-16 text and its terminator.
  Self& text(std::u16string_view units) {
    return bytes(byteView(units.data(), units.size() * sizeof(char16_t))).u16(0);
  }

  // A u32 byte count and terminated UTF-16 text. A null string is a count of 0.
  Self& string(std::u16string_view units) {
    return u32((size32(units) + 1) * sizeof(char16_t)).text(units);
  }
  Self& string(const char16_t* units) {
    return units == nullptr ? u32(0) : string(std::u16string_view{units});
  }

  // A null referral is one without addresses.
  Self& referral(const Referral* addresses) {
    return addresses == nullptr ? u32(0) : bytes(byteView(addresses, SizeOfReferral(addresses)));
  }

 protected:
  // Starts over in `buffer`, of which `used` bytes count as written.
  void restart(ByteSpan buffer, size_t used = 0) {
    base_ = buffer.data();
    next_ = base_ + used;
    left_ = buffer.size() - used;
    error_ = 0;
  }

 private:
  Self& self() { return static_cast<Self&>(*this); }

  uint8_t* base_ = nullptr;
  uint8_t* next_ = nullptr;
  size_t left_ = 0;
  int32_t error_ = 0;
};

class Writer : public BasicWriter<Writer> {
 public:
  using BasicWriter::BasicWriter;

  // Over a C cursor and its limit. Padding is measured from `base`, or else from the cursor.
  static Writer between(uint8_t* cursor, const uint8_t* limit, const uint8_t* base = nullptr) {
    const size_t used = base == nullptr ? 0 : static_cast<size_t>(cursor - base);
    Writer writer;
    writer.restart({cursor - used, used + roomBetween(cursor, limit)}, used);
    return writer;
  }
};

template <class Self>
template <class Encode>
Self& BasicWriter<Self>::record(Encode encode) {
  if (!ok()) return self();
  Writer inner{next_, left_};
  encode(inner);
  check(inner.error()).reserve(inner.offset());
  return self();
}

// The body of an exported writer: runs `encode` on a Writer over the caller's cursor, and moves
// that cursor only on success.
template <class Encode>
int32_t writeAt(uint8_t** cursor, const uint8_t* limit, Encode encode) {
  Writer writer = Writer::between(*cursor, limit);
  encode(writer);
  if (writer.ok()) *cursor = writer.position();
  return writer.error();
}

}  // namespace vtx
