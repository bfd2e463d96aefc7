// What the tools say to their users.
#pragma once

#include <cstdio>

#include "vtx/api.h"

// The product, its version and its build. With `print` it writes that as a line to standard output
// instead, and ends the process with status 0.
VTX_API const char* DHVelmVersion(uint32_t print);

// Prints a message in the user's language; the stream (FILE*)1 is standard output. The arguments
// follow the format's terminator, unaligned: 8 bytes for a double or an ll conversion, 4 for any
// other number, and a string (translated too, and never empty) with its terminator, after any
// number of zeros. Nothing more is converted once 4048 bytes are out. Returns 0.
VTX_API int32_t Printf(const char* message, FILE* stream);

namespace vtx {

// The text in the user's language.
__attribute__((format_arg(1))) const char* translated(const char* text);

}  // namespace vtx
