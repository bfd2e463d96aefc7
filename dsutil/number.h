// The number that a code of an enum class stands for, as a wire writer or a table wants it.
#pragma once

#include <type_traits>

namespace vtx {

template <class Code>
requires std::is_enum_v<Code>
constexpr std::underlying_type_t<Code> number(Code code) {
  return static_cast<std::underlying_type_t<Code>>(code);
}

}  // namespace vtx
