// Terminated UTF-16 strings, taken unit by unit: surrogate pairs are not combined.
#pragma once

#include <string_view>

#include "vtx/api.h"

// The units before the terminator; the second counts no further than `limit`.
VTX_API uint32_t DSunilen(const char16_t* text);
VTX_API uint32_t DSuninlen(const char16_t* text, uint32_t limit);

// The bytes of the text and its terminator; 0 for null.
VTX_API uint32_t DSunisize(const char16_t* text);

// These return `target`. DSunicpy does nothing when either is null. DSunincpy terminates only when
// the source ends within `limit` units; DSunincat always does.
VTX_API char16_t* DSunicpy(char16_t* target, const char16_t* source);
VTX_API char16_t* DSunincpy(char16_t* target, const char16_t* source, uint32_t limit);
VTX_API char16_t* DSunicat(char16_t* target, const char16_t* source);
VTX_API char16_t* DSunincat(char16_t* target, const char16_t* source, uint32_t limit);

// The difference of the first units that differ, or 0. The last two fold case and width first.
VTX_API int32_t DSunicmp(const char16_t* first, const char16_t* second);
VTX_API int32_t DSuniicmp(const char16_t* first, const char16_t* second);
VTX_API int32_t DSuninicmp(const char16_t* first, const char16_t* second, uint32_t limit);

// The first `unit`, which may be the terminator, or null.
VTX_API const char16_t* DSunichr(const char16_t* text, char16_t unit);

// Tries the units of `set` in their order, and gives the place of the first that occurs, or null.
VTX_API const char16_t* DSunipbrk(const char16_t* text, const char16_t* set);

// The first occurrence of `part`; null when there is none, either is null or `part` is empty.
VTX_API const char16_t* DSuniindex(const char16_t* text, const char16_t* part);

// The first `delimiter` that is not escaped, or null.
VTX_API const char16_t* FindDelimiterInString(const char16_t* text, char16_t escape,
                                              char16_t delimiter);

// Widens 8-bit text as Latin-1, with its terminator. Returns `target`.
VTX_API char16_t* DSAppearAsUni(char16_t* target, const char* source);

// 1 when two texts are equal as names (see sameName), else 0. A length is in units, or
// kUpToTerminator.
VTX_API int32_t SameCIString(int32_t firstLength, const char16_t* first, int32_t secondLength,
                             const char16_t* second);

// For 8-bit text: strnlen, toupper in place, and strstr.
VTX_API uint32_t DSstrnlen(const char* text, uint32_t limit);
VTX_API char* DSstrupr(char* text);
VTX_API const char* DSstrstr(const char* text, const char* part);

namespace vtx {

constexpr int32_t kUpToTerminator = -1;

// A view of terminated text, of at most `length` units. Null is the empty text.
std::u16string_view textView(const char16_t* text, int32_t length = kUpToTerminator);

// In names an underscore is as good as a blank.
constexpr bool isBlank(char16_t unit) { return unit == u' ' || unit == u'_'; }

constexpr std::u16string_view withoutLeadingBlanks(std::u16string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  return text;
}
constexpr std::u16string_view withoutTrailingBlanks(std::u16string_view text) {
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Whether two texts are equal as names: case and width do not count, nor blanks at either end, and
// one run of blanks equals any other. Each text may have an escape unit, which does not count
// either.
bool sameName(std::u16string_view first, std::u16string_view second, char16_t firstEscape = 0,
              char16_t secondEscape = 0);

}  // namespace vtx
