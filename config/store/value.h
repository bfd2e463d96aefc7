#pragma once

#include <array>
#include <string_view>

#include "config/store/store.h"
#include "dsutil/memory/buffer.h"

namespace vtx {

// The result of an allocation, in the codes of the store.
inline int32_t asStoreError(int32_t error) { return error != 0 ? OVP_ERR_NO_MEMORY : 0; }

using NumberText = std::array<char, sizeof "-2147483648">;

// Terminated, in `digits`.
std::string_view decimalText(int32_t number, NumberText& digits);

// The value of a key, as it is kept: text with its terminator, Unicode text as UTF-8. Some are
// passwords, so each is wiped when it goes.
class KeyValue {
 public:
  // `bytes` has the size that the type calls for.
  [[nodiscard]] int32_t assign(CfgValueType type, ByteView bytes);

  // Reads a line's text as a value of `type`. A number is what the text starts with, else 0.
  [[nodiscard]] int32_t parse(CfgValueType type, std::string_view text);

  // What a line says for this value. The view lies in the value or in `digits`.
  std::string_view text(NumberText& digits) const;
  // Whether that is all of it: text ends at a zero byte, which only a terminator may be.
  bool textIsWhole() const;

  // Unicode text as a read hands it out: at most CFG_MAX_UNICODE_LENGTH units and a terminator,
  // with room for one unit more to show text that is longer.
  using Units = std::array<char16_t, CFG_MAX_UNICODE_LENGTH + 2>;
  // Converts Unicode text and returns its units without the terminator, more than
  // CFG_MAX_UNICODE_LENGTH when it is longer, or -1 when it is not UTF-8.
  int32_t units(Units& out) const;
  // Whether a read can hand the value out whole. Text that is not UTF-8 counts as fitting: a read
  // of it fails.
  bool fitsReads() const;

  CfgValueType type() const { return type_; }
  ByteView bytes() const { return bytes_; }
  const char* characters() const { return reinterpret_cast<const char*>(bytes_.data()); }

 private:
  CfgValueType type_ = CFG_TYPE_NONE;
  Secret bytes_;
};

}  // namespace vtx
