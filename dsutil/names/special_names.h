// Names that the directory reserves.
#pragma once

#include <string_view>

#include "vtx/api.h"

// The special names. They stand where a DN may, but lie in no tree.
VTX_API const char16_t rootName[];
VTX_API const char16_t evilSelfName[];
VTX_API const char16_t publicName[];
VTX_API const char16_t creatorName[];
VTX_API const char16_t selfName[];
VTX_API const char16_t maskName[];
VTX_API const char16_t supervisorName[];
VTX_API const char16_t rootTemplateName[];
VTX_API const char16_t anythingName[];
VTX_API const char16_t nothingName[];
VTX_API const char16_t thisName[];
VTX_API const char16_t dynamicDNName[];
VTX_API const uint32_t charsInRootName;
VTX_API const uint32_t charsInPublicName;

// The virtual root, above all trees, in the dot notation.
VTX_API const char16_t utnDotVRoot[];

// Well-known entries, classes and attributes.
VTX_API const char16_t utnPseudoServerName[];
VTX_API const char16_t utnSchemaRoot[];
VTX_API const char16_t utnAllAttrsRightsName[];
VTX_API const char16_t utnEntryRightsName[];
VTX_API const char16_t utnWRQServerName[];
VTX_API const char16_t utnObjectClass[];
VTX_API const char16_t networkAddressName[];
VTX_API const char16_t publicKeyName[];
VTX_API const char16_t guidName[];

// The special name that a full name spells, as one of the pointers above, or null. `delimiters`
// may be null.
VTX_API const char16_t* IsSpecialDN(int32_t length, const char16_t* name,
                                    const char16_t* delimiters);

namespace vtx {

// The same for bare text, without the separators round it.
const char16_t* findSpecialName(std::u16string_view text, char16_t escape);

}  // namespace vtx
