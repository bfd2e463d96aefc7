// Converting directory strings to and from the local code page, with a way out for characters that
// the other side lacks: an escape character and four hexadecimal digits, or a stand-in.
#pragma once

#include <span>
#include <string_view>

#include "dsutil/wire/wire_string.h"
#include "vtx/api.h"

// Both write terminated text into `size` bytes. The code page is 0 or 437 and the country 0 or 1,
// which all mean the process's locale (else ERR_NOT_IMPLEMENTED). `escape` is 0 or a character with
// a local form (else ERR_INVALID_ESCAPE_CHAR). A character for which there is neither an escape nor
// a stand-in is ERR_NO_CHARACTER_MAPPING, and text that does not fit is ERR_INSUFFICIENT_BUFFER,
// except that UniToLocal cuts it silently when it has a `noMap` text. Two bytes of that are used.
VTX_API int32_t UniToLocal(uint32_t codePage, uint32_t country, const char* noMap, char16_t escape,
                           const char16_t* text, uint32_t size, char* out);
VTX_API int32_t UniFromLocal(uint32_t codePage, uint32_t country, char16_t uniNoMap,
                             char16_t escape, const char* text, uint32_t size, char16_t* out);

// The most bytes that a conversion gives. All sizes include the terminator. They return 0.
VTX_API int32_t UniToLocalMaxSize(char16_t escape, uint32_t uniSize, uint32_t* localSize);
VTX_API int32_t UniFromLocalMaxSize(uint32_t localSize, uint32_t* uniSize);

namespace vtx {

constexpr uint32_t kDefaultCodePage = 437;
constexpr uint32_t kDefaultCountry = 1;

// The leading arguments of UniToLocal and UniFromLocal.
struct Conversion {
  uint32_t codePage = 0;
  uint32_t country = 0;
  const char* noMap = nullptr;  // null or empty for none
  char16_t uniNoMap = 0;
  char16_t escape = 0;
  bool mayCut = true;  // whether a `noMap` text also makes local text that does not fit no error

  Conversion cutting() const { return {codePage, country, noMap, uniNoMap, escape, true}; }
};

// UniToLocal and UniFromLocal for text that need not be terminated; a 0 within it ends it.
// `*length` receives the bytes or units written before the terminator, also after an error.
[[nodiscard]] int32_t toLocal(const Conversion& conversion, WireString text, std::span<char> out,
                              size_t* length = nullptr);
[[nodiscard]] inline int32_t toLocal(const Conversion& conversion, std::u16string_view text,
                                     std::span<char> out, size_t* length = nullptr) {
  const WireString units{byteView(text.data(), text.size() * sizeof(char16_t))};
  return toLocal(conversion, units, out, length);
}

// The bytes of `out` need no alignment.
[[nodiscard]] int32_t fromLocal(const Conversion& conversion, std::string_view text, ByteSpan out,
                                size_t* length = nullptr);
[[nodiscard]] inline int32_t fromLocal(const Conversion& conversion, std::string_view text,
                                       std::span<char16_t> out, size_t* length = nullptr) {
  return fromLocal(conversion, text, byteSpan(out.data(), out.size_bytes()), length);
}

}  // namespace vtx
