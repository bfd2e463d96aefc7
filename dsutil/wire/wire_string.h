#pragma once

#include <span>

#include "dsutil/bytes.h"
#include "dsutil/error.h"

namespace vtx {

// UTF-16 text inside a message, without its terminator. It may lie at an odd address, so it is
// read unit by unit or copied out, never pointed at.
class WireString {
 public:
  WireString() = default;
  explicit WireString(ByteView units) : units_(units) {}

  size_t length() const { return units_.size() / sizeof(char16_t); }
  bool empty() const { return units_.empty(); }
  char16_t operator[](size_t index) const {
    return load<char16_t>(&units_[index * sizeof(char16_t)]);
  }
  ByteView bytes() const { return units_; }

  // The bytes that a terminated copy takes.
  uint32_t size() const { return static_cast<uint32_t>(units_.size() + sizeof(char16_t)); }

  // Makes a terminated copy; ERR_INSUFFICIENT_BUFFER when it does not fit.
  [[nodiscard]] int32_t copyTo(ByteSpan target) const {
    if (target.size() < size()) return DSMakeError(ERR_INSUFFICIENT_BUFFER);
    copyBytes(target.data(), units_);
    store(&target[units_.size()], char16_t{0});
    return 0;
  }
  [[nodiscard]] int32_t copyTo(std::span<char16_t> target) const {
    return copyTo(byteSpan(target.data(), target.size_bytes()));
  }

 private:
  ByteView units_;
};

}  // namespace vtx
