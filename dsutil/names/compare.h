// Whether two names mean the same. Each predicate gives 1 or 0, and 0 for what does not parse.
#pragma once

#include "dsutil/names/parse.h"

// sameName, with a length and an escape unit for each text.
VTX_API int32_t SameNameString(char16_t firstEscape, int32_t firstLength, const char16_t* first,
                               char16_t secondEscape, int32_t secondLength, const char16_t* second);

// Parts match in any order. Types count only when both RDNs have them.
VTX_API int32_t MatchRDN(const PARSEDRDN* first, const PARSEDRDN* second);
VTX_API int32_t SameRDN(const char16_t* firstDelimiters, const char16_t* first,
                        const char16_t* secondDelimiters, const char16_t* second);
VTX_API int32_t SameTypelessRDN(const char16_t* firstDelimiters, const char16_t* first,
                                const char16_t* secondDelimiters, const char16_t* second);

VTX_API int32_t SameDN(const char16_t* first, const char16_t* firstDelimiters,
                       const char16_t* second, const char16_t* secondDelimiters);

// Whether `second` is `first` or lies below it.
VTX_API int32_t SamePartialDN(const char16_t* first, const char16_t* firstDelimiters,
                              const char16_t* second, const char16_t* secondDelimiters);

// A hash of the values that is the same for RDNs that match.
VTX_API uint32_t RDNHashValue(const PARSEDRDN* rdn);

namespace vtx {

// How many entries two names share, from the tree down.
uint32_t commonDepth(const PARSEDDN& first, const PARSEDDN& second);

}  // namespace vtx
