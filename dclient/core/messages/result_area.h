#pragma once

#include <span>

#include "dsutil/wire/reader.h"

namespace vtx {

// A caller's buffer: records fill it from the front, and what they point to from the back. When the
// two meet the error is ERR_INSUFFICIENT_BUFFER. The first error sticks, and from then on every
// call gives null.
//
// It is cheap to copy, and assigning an earlier copy takes back an item that did not fit whole.
class ResultArea {
 public:
  ResultArea(ContextHandle context, ByteSpan buffer)
      : context_(context), start_(buffer.data()), front_(start_), back_(start_ + buffer.size()) {}
  ResultArea(ContextHandle context, void* buffer, size_t size)
      : ResultArea(context, byteSpan(buffer, size)) {}

  ContextHandle context() const { return context_; }
  uint8_t* front() const { return front_; }
  uint8_t* back() const { return back_; }
  size_t room() const { return static_cast<size_t>(back_ - front_); }

  bool ok() const { return error_ == 0; }
  int32_t error() const { return error_; }
  // Keeps a non-zero `result` as the error, unless there is one already.
  ResultArea& check(int32_t result) {
    if (ok()) error_ = result;
    return *this;
  }
  // The outcome of decoding `reply` into the area: `malformed` if the reply was, else error().
  int32_t result(const Reader& reply, int32_t malformed = ERR_INVALID_REQUEST) const {
    return reply.ok() ? error_ : DSMakeError(malformed);
  }

  // At the front, aligned from the start of the buffer as the members of a struct are. The bytes of
  // a slot are stored later, with store().
  uint8_t* slot(size_t size, size_t alignment) {
    const size_t padding = paddingTo(alignment, static_cast<size_t>(front_ - start_));
    if (!fits(uint64_t{size} + padding)) return nullptr;
    front_ += padding + size;
    return front_ - size;
  }
  template <class T>
  void* append(const T& value) {
    uint8_t* place = slot(sizeof(T), alignof(T));
    if (place != nullptr) store(place, value);
    return place;
  }

  // At the back, at an address that is a multiple of `alignment`.
  uint8_t* take(uint64_t size, size_t alignment) {
    const size_t padding =
        (reinterpret_cast<uintptr_t>(back_) - static_cast<size_t>(size)) & (alignment - 1);
    if (!fits(size + padding)) return nullptr;
    return back_ -= size + padding;
  }
  uint8_t* bytes(ByteView source, size_t alignment = 1) {
    uint8_t* place = take(source.size(), alignment);
    if (place != nullptr) copyBytes(place, source);
    return place;
  }
  template <class T>
  T* record(const T& value) {
    return reinterpret_cast<T*>(bytes(byteView(&value, sizeof value), alignof(T)));
  }
  // Not initialised. After an error it is empty.
  template <class T>
  std::span<T> array(uint32_t count) {
    auto* items = reinterpret_cast<T*>(take(uint64_t{count} * sizeof(T), alignof(T)));
    return {items, ok() ? count : 0};
  }

  // The next item of a reply, stored at the back in the context's form. The reply moves past the
  // item even when the area has failed, so that it stays in step. The free bytes serve as scratch.
  void* string(Reader& reply);
  void* schemaName(Reader& reply);
  void* rdn(Reader& reply);
  void* dn(Reader& reply);
  // The DN of the server's tree.
  void* tree();

 private:
  bool fits(uint64_t size) {
    if (ok() && size > room()) error_ = DSMakeError(ERR_INSUFFICIENT_BUFFER);
    return ok();
  }

  template <class Decode>
  void* text(size_t maxSize, Decode decode);
  template <class Decode>
  void* item(Reader& reply, size_t maxSize, Decode decode);

  ContextHandle context_;
  uint8_t* start_;
  uint8_t* front_;
  uint8_t* back_;
  int32_t error_ = 0;
};

// The body of an exported decoder: runs `decode` on a Reader over the caller's cursor and an area
// over the bytes from `bottom` up to `*top`, and moves the cursor and the top only on success.
template <class Decode>
int32_t storeAt(ContextHandle context, const uint8_t** cursor, const uint8_t* limit,
                uint8_t* bottom, uint8_t** top, Decode decode) {
  ResultArea area{context, bottom, *top > bottom ? static_cast<size_t>(*top - bottom) : 0};
  VTX_TRY(readAt(cursor, limit, [&](Reader& reader) {
    decode(reader, area);
    reader.check(area.error());
  }));
  *top = area.back();
  return 0;
}

}  // namespace vtx
