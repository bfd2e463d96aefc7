// The base name, delimiters and locale of a context, and their defaults.
#pragma once

#include "dclient/core/context/context.h"

// What a new context starts with, beside DefDelims, in which the base name is written. The table
// lock guards them; a host that writes them directly does so before any context is created.
VTX_API uint32_t DefCodePage;
VTX_API uint32_t DefCountryID;
VTX_API char DefLocalNoMap[4];
VTX_API char16_t DefUniNoMap;
VTX_API char16_t DefBaseDN[VTX_MAX_DN_LENGTH + 1];

VTX_API decltype(DDCGetContextBaseDN) DCGetContextBaseDN;
VTX_API decltype(DDCSetContextBaseDN) DCSetContextBaseDN;
VTX_API decltype(DDCGetDefaultBaseDN) DCGetDefaultBaseDN;
VTX_API decltype(DDCSetDefaultBaseDN) DCSetDefaultBaseDN;
VTX_API decltype(DDCGetContextLocale) DCGetContextLocale;
VTX_API decltype(DDCSetContextLocale) DCSetContextLocale;
VTX_API decltype(DDCGetDefaultLocale) DCGetDefaultLocale;
VTX_API decltype(DDCSetDefaultLocale) DCSetDefaultLocale;

namespace vtx {

[[nodiscard]] int32_t applyDefaultNaming(DContext& context);

}  // namespace vtx
