// Base64 with padding (RFC 4648).
#pragma once

#include "vtx/api.h"

// The size of the text for `length` bytes, with its terminator.
VTX_API uint32_t DSBase64EncodeSize(uint32_t length);

// Writes the terminated text and returns its size.
VTX_API uint32_t DSBase64Encode(const void* data, uint32_t length, char* text);
