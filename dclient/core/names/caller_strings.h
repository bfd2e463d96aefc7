// Sizing, copying, comparing and converting strings without knowing a context's form.
#pragma once

#include "vtx/caller_form.h"

VTX_API decltype(DDCStandardizeDN) DCStandardizeDN;
VTX_API decltype(DDCLocalizeDN) DCLocalizeDN;
VTX_API decltype(DDCCUniToContext) DCCUniToContext;
VTX_API decltype(DDCCUniFromContext) DCCUniFromContext;
VTX_API decltype(DDCCstrsize) DCCstrsize;
VTX_API decltype(DDCCunisize) DCCunisize;
VTX_API decltype(DDCCstrcpy) DCCstrcpy;
VTX_API decltype(DDCCstrcmp) DCCstrcmp;
VTX_API decltype(DDCCstricmp) DCCstricmp;
VTX_API decltype(DDCCstrincmp) DCCstrincmp;
