#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "config/store/line.h"

namespace vtx {

using KeyText = std::array<char, kMaxLineLength>;

// A key in its plain form: names joined by dots, none empty and none with spare blanks.
class KeyPath {
 public:
  static constexpr std::string_view kSeparator = ".";

  // Also takes '/' and '\' between names, and a blank after the first. Fails with
  // OVP_ERR_INVALID_PARAMETER. A key without any name is the root's.
  [[nodiscard]] int32_t parse(std::string_view key);
  [[nodiscard]] int32_t parse(const char* key);

  std::string_view text() const { return {text_.data(), size_}; }
  bool isRoot() const { return size_ == 0; }

 private:
  int32_t addName(std::string_view name);
  int32_t add(std::string_view piece);

  KeyText text_;
  size_t size_ = 0;
};

}  // namespace vtx
