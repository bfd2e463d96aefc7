// Plain conversion between UTF-16 (uni), UTF-8 (utf) and the local code set (loc). Each function
// gives -1 for a character that is malformed or has no form in the target; in UTF-16 that includes
// any above U+FFFF.
#pragma once

#include "vtx/api.h"

// One character to a unit. They return the bytes consumed.
VTX_API int32_t utf2uni(char16_t* out, const char* in);
VTX_API int32_t loc2uni(char16_t* out, const char* in);

// One unit to a character. They return the bytes produced; only uni2loc adds a terminator.
VTX_API int32_t uni2utf(char* out, char16_t unit);
VTX_API int32_t uni2loc(char* out, char16_t unit);

// One character, terminated. They return the bytes consumed and set the bytes produced.
VTX_API int32_t utf2loc(char* out, const char* in, uint32_t* outLength);
VTX_API int32_t loc2utf(char* out, const char* in, uint32_t* outLength);

// At most `maxUnits` units and then a terminator. They return the units produced.
VTX_API int32_t utfs2unis(char16_t* out, const char* in, uint32_t maxUnits);
VTX_API int32_t locs2unis(char16_t* out, const char* in, uint32_t maxUnits);

// As many whole characters as fit, terminated only if that is all of them and a byte is left. They
// return the bytes produced.
VTX_API int32_t unis2utfs(char* out, const char16_t* in, uint32_t maxBytes);
VTX_API int32_t unis2locs(char* out, const char16_t* in, uint32_t maxBytes);

// Terminated text. They stop once the longest character might not fit, which for locs2utfs is with
// fewer than 17 bytes left, and return the bytes consumed.
VTX_API int32_t locs2utfs(char* out, const char* in, uint32_t maxBytes);
VTX_API int32_t utfs2locs(char* out, const char* in, uint32_t maxBytes);
