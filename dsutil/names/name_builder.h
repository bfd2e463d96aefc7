// Where names are written.
//
// The functions of this folder come in pairs. The one in namespace vtx writes a terminated name
// into a span, and fails with ERR_ILLEGAL_DS_NAME when it does not fit. The exported one trusts the
// caller's buffer to be large enough: escapes can make a name twice as long. The output must not
// overlap the input, and is worthless after an error.
#pragma once

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "dsutil/error.h"
#include "vtx/names.h"

namespace vtx {

using NameSpan = std::span<char16_t>;

using DNBuffer = std::array<char16_t, VTX_MAX_DN_LENGTH + 1>;
using RDNBuffer = std::array<char16_t, VTX_MAX_RDN_LENGTH + 1>;
using TreeNameBuffer = std::array<char16_t, VTX_MAX_TREE_NAME_LENGTH + 1>;

// A caller's buffer whose size is not known. Null has no room.
inline NameSpan unsizedName(char16_t* buffer) {
  constexpr size_t kLongerThanAnyName = size_t{1} << 24;
  return {buffer, buffer == nullptr ? 0 : kLongerThanAnyName};
}

// No more of a buffer than the longest DN takes.
inline NameSpan withinDNLimit(NameSpan buffer) {
  return buffer.first(std::min<size_t>(buffer.size(), VTX_MAX_DN_LENGTH + 1));
}

// Builds text in a span. What does not fit is counted but not stored, so text that is taken back
// again does no harm, and room is asked about once, at the end.
class NameBuilder {
 public:
  // The first `length` units of `out` stay as they are.
  explicit NameBuilder(NameSpan out, size_t length = 0) : out_(out), length_(length) {}

  size_t length() const { return length_; }
  // Whether the text so far fits with its terminator.
  bool fits() const { return length_ < out_.size(); }
  // As much of the text as was stored.
  std::u16string_view text() const { return {out_.data(), std::min(length_, out_.size())}; }

  NameBuilder& put(char16_t unit) {
    if (length_ < out_.size()) out_[length_] = unit;
    ++length_;
    return *this;
  }
  NameBuilder& put(std::u16string_view units) {
    if (length_ < out_.size()) units.copy(&out_[length_], out_.size() - length_);
    length_ += units.size();
    return *this;
  }
  NameBuilder& repeat(char16_t unit, size_t count) {
    for (; count > 0; --count) put(unit);
    return *this;
  }
  void cutTo(size_t earlierLength) { length_ = earlierLength; }

  // Terminates the text.
  [[nodiscard]] int32_t finish() {
    if (!fits()) return DSMakeError(ERR_ILLEGAL_DS_NAME);
    out_[length_] = 0;
    return 0;
  }

 private:
  NameSpan out_;
  size_t length_;
};

}  // namespace vtx
