// Who may do what.
#pragma once

#include "vtx/entry_queries.h"

VTX_API decltype(DDCGetEffectivePrivileges) DCGetEffectivePrivileges;
VTX_API decltype(DDCCheckConsoleOperator) DCCheckConsoleOperator;
VTX_API decltype(DDCGetSEVList) DCGetSEVList;

// DDCGetEffectivePrivileges with a null-ended list of further DNs. Only the server gives these and
// the second output a meaning. Either output may be null.
VTX_API int32_t DCEffectivePrivileges(ContextHandle context, const void* subject,
                                      const void* attribute, const void* const* dns,
                                      uint32_t* privileges, uint32_t* second);
