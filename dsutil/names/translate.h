// Rewriting names from one notation into another. Errors are ERR_INVALID_DELIMITERS and
// ERR_ILLEGAL_DS_NAME; name_builder.h tells about outputs.
#pragma once

#include "dsutil/names/name_builder.h"
#include "dsutil/names/parse.h"

// These three do not terminate `out`. TranslateRDNEx stops writing after `capacity` units, unless
// that is 0.
VTX_API int32_t TranslateRDN(int32_t length, const char16_t* rdn, const char16_t* from,
                             uint32_t* outLength, char16_t* out, const char16_t* to);
VTX_API int32_t TranslateRDNEx(int32_t length, const char16_t* rdn, const char16_t* from,
                               uint32_t* outLength, char16_t* out, const char16_t* to,
                               uint32_t capacity);
VTX_API int32_t StripEscapeFromRDN(int32_t length, const char16_t* rdn, const char16_t* delimiters,
                                   uint32_t* outLength, char16_t* out);

// Leaves out the first `skip` entries from the tree side, and with them the separators at both
// ends. Only a name that has its tree name translates.
VTX_API int32_t TranslateParsedDN(uint32_t skip, const PARSEDDN* parsed, char16_t* out,
                                  const char16_t* to);

// `from` may be null.
VTX_API int32_t TranslateDN(const char16_t* name, const char16_t* from, char16_t* out,
                            const char16_t* to);

// The RDNs below the tree, leaf first and joined by commas. A null `out` only checks the name.
VTX_API int32_t TranslateToLDAP(const char16_t* name, char16_t* out);

namespace vtx {

[[nodiscard]] int32_t translateRDN(std::u16string_view rdn, const char16_t* from, NameSpan out,
                                   const char16_t* to);
[[nodiscard]] int32_t translateParsedDN(uint32_t skip, const PARSEDDN& parsed, NameSpan out,
                                        const char16_t* to);
[[nodiscard]] int32_t translateDN(const char16_t* name, const char16_t* from, NameSpan out,
                                  const char16_t* to);
[[nodiscard]] int32_t translateToLDAP(const char16_t* name, NameSpan out);

// The steps of the above, which fail only for a malformed RDN. appendEntries writes the entries
// from `first` to the leaf in the order of `to`, with separators only between them.
[[nodiscard]] int32_t appendRDN(NameBuilder& out, std::u16string_view rdn, Notation from,
                                Notation to);
[[nodiscard]] int32_t appendEntries(NameBuilder& out, const PARSEDDN& parsed, uint32_t first,
                                    Notation to);

}  // namespace vtx
