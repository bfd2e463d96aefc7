#pragma once

#include <memory>

#include "dsutil/bytes.h"
#include "dsutil/error.h"

namespace vtx {

// Where a decoded specifier keeps what it points to: a caller's buffer, used from its end in
// multiples of 4. It goes on counting when it is full, so that the caller learns what is needed.
class ESpecStorage {
 public:
  explicit ESpecStorage(ByteSpan buffer)
      : buffer_(buffer.first(buffer.size() - buffer.size() % kGrain)) {}

  uint32_t needed() const { return static_cast<uint32_t>(needed_); }
  int32_t error() const { return fits() ? 0 : DSMakeError(ERR_INSUFFICIENT_BUFFER); }

  // Room for `count` items; null when that is 0 or they do not fit. Slack for a stricter alignment
  // is always counted, so that what is needed does not depend on where the buffer lies.
  template <class T>
  T* take(size_t count) {
    const size_t size = count * sizeof(T);
    size_t room = alignUp(size, kGrain) + (alignof(T) > kGrain ? alignof(T) - kGrain : 0);
    needed_ += room;
    if (count == 0 || !fits()) return nullptr;
    void* start = &buffer_[buffer_.size() - needed_];
    return static_cast<T*>(alignof(T) > kGrain ? std::align(alignof(T), size, start, room) : start);
  }

  template <class T>
  const T* keep(ByteView bytes) {
    void* copy = take<uint8_t>(bytes.size());
    if (copy != nullptr) copyBytes(copy, bytes);
    return static_cast<const T*>(copy);
  }

 private:
  static constexpr size_t kGrain = 4;

  bool fits() const { return needed_ <= buffer_.size(); }

  ByteSpan buffer_;
  size_t needed_ = 0;
};

}  // namespace vtx
