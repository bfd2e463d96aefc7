// Base64 with padding (RFC 4648).
#pragma once

#include <string_view>

#include "dsutil/wire/writer.h"

// The size of the text for `length` bytes, with its terminator.
VTX_API uint32_t DSBase64EncodeSize(uint32_t length);

// Writes the terminated text and returns its size.
VTX_API uint32_t DSBase64Encode(const void* data, uint32_t length, char* text);

namespace vtx {

// The characters of one group, which stand for three bytes.
constexpr size_t kBase64GroupSize = 4;

// Writes the bytes that `text` stands for and returns how many characters it read. An '=' in the
// third or fourth place of a group ends the data after one or two bytes; the reading stops behind
// the '=' characters that follow it in that group. A character outside the alphabet before that,
// or a last group that is cut short, leaves ERR_INVALID_PARAMETER in `out`, after the whole groups
// before it.
size_t decodeBase64(std::string_view text, Writer& out);

}  // namespace vtx
