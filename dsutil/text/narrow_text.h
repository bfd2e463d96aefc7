// Taking 8-bit text apart and putting it together, whatever the locale.
#pragma once

#include <algorithm>
#include <span>
#include <string_view>

namespace vtx {

constexpr std::string_view kBlanks = " \t";

constexpr std::string_view textOrEmpty(const char* text) { return text != nullptr ? text : ""; }

// The part of `text` between the blanks and tabs at its ends.
constexpr std::string_view trimmed(std::string_view text) {
  text.remove_prefix(std::min(text.find_first_not_of(kBlanks), text.size()));
  return text.substr(0, text.find_last_not_of(kBlanks) + 1);
}

// Takes what comes before the first of `delimiters` off `text`, and drops that delimiter. Without
// one it takes all.
constexpr std::string_view takeField(std::string_view& text, std::string_view delimiters) {
  const std::string_view field = text.substr(0, text.find_first_of(delimiters));
  text.remove_prefix(std::min(field.size() + 1, text.size()));
  return field;
}

constexpr bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}
constexpr bool containsAny(std::string_view text, std::string_view characters) {
  return text.find_first_of(characters) != std::string_view::npos;
}

constexpr char asciiLower(char character) {
  return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a')
                                              : character;
}

constexpr bool sameIgnoringCase(std::string_view first, std::string_view second) {
  return std::equal(first.begin(), first.end(), second.begin(), second.end(),
                    [](char a, char b) { return asciiLower(a) == asciiLower(b); });
}

// Writes the pieces one after the other, and a terminator. When they do not fit it writes as much
// as does and returns false. A piece may lie in `out`, at or behind the place where it goes.
inline bool joinText(std::span<char> out, std::initializer_list<std::string_view> pieces) {
  if (out.empty()) return false;
  bool whole = true;
  for (const std::string_view piece : pieces) {
    const size_t size = std::min(piece.size(), out.size() - 1);
    std::char_traits<char>::move(out.data(), piece.data(), size);
    out = out.subspan(size);
    whole = whole && size == piece.size();
  }
  out.front() = '\0';
  return whole;
}

}  // namespace vtx
