#include "config/tools/letter_case.h"

#include <array>
#include <cstdlib>
#include <cwctype>

namespace vtx {
namespace {

constexpr size_t kMaxCharacters = 256;
constexpr auto kNotConverted = static_cast<size_t>(-1);

int32_t mapCase(char* out, uint32_t capacity, const char* in, wint_t (*map)(wint_t)) {
  if (out == nullptr || capacity == 0 || in == nullptr) return -1;
  std::array<wchar_t, kMaxCharacters + 1> wide{};
  if (std::mbstowcs(wide.data(), in, kMaxCharacters) == kNotConverted) return -1;
  for (wchar_t& character : wide) character = static_cast<wchar_t>(map(character));

  const size_t length = std::wcstombs(out, wide.data(), capacity - 1);
  if (length == kNotConverted) return -1;
  out[length] = '\0';
  return 0;
}

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t strtoupper(char* out, uint32_t capacity, const char* in) {
  return mapCase(out, capacity, in, towupper);
}

int32_t strtolower(char* out, uint32_t capacity, const char* in) {
  return mapCase(out, capacity, in, towlower);
}
