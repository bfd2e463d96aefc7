#include "dsutil/text/unicode_string.h"

#include <cctype>
#include <cstring>

#include "dsutil/text/case_folding.h"

namespace vtx {
namespace {

using Units = std::char_traits<char16_t>;

// Gives `true` for an escape at the front that has nothing left to escape.
bool dropEscape(std::u16string_view& text, char16_t escape) {
  if (text.front() != escape) return false;
  text.remove_prefix(1);
  return text.empty();
}

}  // namespace

std::u16string_view textView(const char16_t* text, int32_t length) {
  if (text == nullptr) return {};
  return {text, length < 0 ? DSunilen(text) : DSuninlen(text, length)};
}

bool sameName(std::u16string_view first, std::u16string_view second, char16_t firstEscape,
              char16_t secondEscape) {
  first = withoutLeadingBlanks(first);
  second = withoutLeadingBlanks(second);
  while (!first.empty() && !second.empty()) {
    const bool firstDangles = dropEscape(first, firstEscape);
    const bool secondDangles = dropEscape(second, secondEscape);
    if (firstDangles || secondDangles) return firstDangles && secondDangles;

    if (isBlank(first.front()) && isBlank(second.front())) {
      first = withoutLeadingBlanks(first);
      second = withoutLeadingBlanks(second);
    } else if (isBlank(first.front()) || isBlank(second.front()) ||
               fold(first.front()) != fold(second.front())) {
      return false;
    } else {
      first.remove_prefix(1);
      second.remove_prefix(1);
    }
  }
  return withoutLeadingBlanks(first).empty() && withoutLeadingBlanks(second).empty();
}

}  // namespace vtx

using namespace vtx;

uint32_t DSunilen(const char16_t* text) { return static_cast<uint32_t>(Units::length(text)); }

uint32_t DSuninlen(const char16_t* text, uint32_t limit) {
  uint32_t length = 0;
  while (length < limit && text[length] != 0) ++length;
  return length;
}

uint32_t DSunisize(const char16_t* text) {
  return text == nullptr ? 0 : (DSunilen(text) + 1) * uint32_t{sizeof(char16_t)};
}

char16_t* DSunicpy(char16_t* target, const char16_t* source) {
  if (target != nullptr && source != nullptr) Units::move(target, source, DSunilen(source) + 1);
  return target;
}

char16_t* DSunincpy(char16_t* target, const char16_t* source, uint32_t limit) {
  const uint32_t length = DSuninlen(source, limit);
  return Units::move(target, source, length < limit ? length + 1 : length);
}

char16_t* DSunicat(char16_t* target, const char16_t* source) {
  return DSunincat(target, source, UINT32_MAX);
}

char16_t* DSunincat(char16_t* target, const char16_t* source, uint32_t limit) {
  const uint32_t length = DSuninlen(source, limit);
  Units::move(target + DSunilen(target), source, length)[length] = 0;
  return target;
}

int32_t DSunicmp(const char16_t* first, const char16_t* second) {
  size_t i = 0;
  while (first[i] != 0 && first[i] == second[i]) ++i;
  return first[i] - second[i];
}

int32_t DSuniicmp(const char16_t* first, const char16_t* second) {
  return DSuninicmp(first, second, UINT32_MAX);
}

int32_t DSuninicmp(const char16_t* first, const char16_t* second, uint32_t limit) {
  for (uint32_t i = 0; i < limit; ++i) {
    const int32_t difference = fold(first[i]) - fold(second[i]);
    if (difference != 0 || first[i] == 0) return difference;
  }
  return 0;
}

const char16_t* DSunichr(const char16_t* text, char16_t unit) {
  while (*text != unit && *text != 0) ++text;
  return *text == unit ? text : nullptr;
}

const char16_t* DSunipbrk(const char16_t* text, const char16_t* set) {
  for (; *set != 0; ++set) {
    if (const char16_t* found = DSunichr(text, *set)) return found;
  }
  return nullptr;
}

const char16_t* DSuniindex(const char16_t* text, const char16_t* part) {
  if (part == nullptr || *part == 0) return nullptr;
  const size_t index = textView(text).find(part);
  return index == std::u16string_view::npos ? nullptr : text + index;
}

const char16_t* FindDelimiterInString(const char16_t* text, char16_t escape, char16_t delimiter) {
  for (bool escaped = false; *text != 0; ++text) {
    if (!escaped && *text == delimiter) return text;
    escaped = !escaped && *text == escape;
  }
  return nullptr;
}

char16_t* DSAppearAsUni(char16_t* target, const char* source) {
  const size_t length = std::strlen(source);
  for (size_t i = 0; i <= length; ++i) target[i] = static_cast<uint8_t>(source[i]);
  return target;
}

int32_t SameCIString(int32_t firstLength, const char16_t* first, int32_t secondLength,
                     const char16_t* second) {
  return sameName(textView(first, firstLength), textView(second, secondLength));
}

uint32_t DSstrnlen(const char* text, uint32_t limit) {
  return static_cast<uint32_t>(strnlen(text, limit));
}

char* DSstrupr(char* text) {
  for (char* next = text; *next != 0; ++next)
    *next = static_cast<char>(std::toupper(static_cast<uint8_t>(*next)));
  return text;
}

const char* DSstrstr(const char* text, const char* part) { return std::strstr(text, part); }
