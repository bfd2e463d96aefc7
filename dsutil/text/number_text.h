// Numbers in 8-bit and UTF-16 text. Values wrap at 32 bits.
#pragma once

#include "vtx/api.h"

// The value of a digit, or -1.
VTX_API int32_t uniHexVal(char16_t unit);
VTX_API int32_t asciiHexVal(char byte);
VTX_API int32_t uniDecVal(char16_t unit);
VTX_API int32_t asciiDecVal(char byte);

// The value of the digits that the text starts with.
VTX_API uint32_t unicodeToHex(const char16_t* text);
VTX_API uint32_t asciiToHex(const char* text);
VTX_API uint32_t unicodeToDecimal(const char16_t* text);
VTX_API uint32_t asciiToDecimal(const char* text);

constexpr uint32_t NUMBER_ALLOW_SIGN = 0x1;  // '+' or '-' before a decimal number
constexpr uint32_t NUMBER_ALLOW_HEX = 0x2;   // "0x" or "0X" before a hexadecimal one

// The value of a text that is one number and nothing else; otherwise ERR_INVALID_PARAMETER.
VTX_API int32_t UnicodeToNumber(const char16_t* text, uint32_t* value, uint32_t flags);
VTX_API int32_t AsciiToNumber(const char* text, uint32_t* value, uint32_t flags);

// Upper-case digits in `size` bytes, or ERR_INSUFFICIENT_BUFFER.
VTX_API int32_t hexToUnicode(uint32_t value, char16_t* out, uint32_t size);
