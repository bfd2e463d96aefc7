// Base64 with padding (RFC 4648).
#pragma once

#include <string_view>

#include "dsutil/wire/writer.h"

// The size of the text for `length` bytes, with its terminator.
VTX_API uint32_t DSBase64EncodeSize(uint32_t length);

// Writes the terminated text and returns its size.
VTX_API uint32_t DSBase64Encode(const void* data, uint32_t length, char* text);

namespace vtx {

// Writes the bytes that `text` stands for. Malformed text leaves ERR_INVALID_PARAMETER in `out`,
// after the whole groups before the fault.
void decodeBase64(std::string_view text, Writer& out);

}  // namespace vtx
