// Names relative to a base name, written in the base's notation. Under .B.C.T. the name A is
// .A.B.C.T., and each trailing dot climbs a level. Under \T\C\B it is \T\C\B\A, and a component of
// n dots climbs n - 1 levels. Errors and outputs are as in translate.h.
#pragma once

#include "dsutil/names/name_builder.h"
#include "dsutil/names/parse.h"

// Expands a relative name, or takes a full one as it is, into at most VTX_DN_SIZE bytes. A null
// `to` means the base's set.
VTX_API int32_t RelativeToFullDN(const char16_t* relative, const PARSEDDN* base, char16_t* out,
                                 const char16_t* to);
VTX_API int32_t MakeFullDN(const char16_t* delimiters, const char16_t* relative,
                           const char16_t* baseName, char16_t* out);

// Shortens a full name. One that lies far from the base stays full. `delimiters` may be null.
VTX_API int32_t FullToRelativeDN(const char16_t* name, const char16_t* delimiters,
                                 const PARSEDDN* base, char16_t* out);

namespace vtx {

// Keeps to VTX_DN_SIZE bytes in a larger span too.
[[nodiscard]] int32_t relativeToFullDN(const char16_t* relative, const PARSEDDN& base, NameSpan out,
                                       const char16_t* to);
[[nodiscard]] int32_t fullToRelativeDN(const char16_t* name, const char16_t* delimiters,
                                       const PARSEDDN& base, NameSpan out);

}  // namespace vtx
