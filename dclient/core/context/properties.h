// The flags and the other plain settings of a context.
#pragma once

#include "dclient/core/context/context.h"

VTX_API decltype(DDCContextFlags) DCContextFlags;
VTX_API decltype(DDCContextFlagSet) DCContextFlagSet;
VTX_API decltype(DDCSetContextFlags) DCSetContextFlags;
VTX_API decltype(DDCSetContextFlagSet) DCSetContextFlagSet;
VTX_API decltype(DDCContextEntryID) DCContextEntryID;
VTX_API decltype(DDCSetContextEntryID) DCSetContextEntryID;
VTX_API decltype(DDCGetContextTimeOut) DCGetContextTimeOut;
VTX_API decltype(DDCSetContextTimeOut) DCSetContextTimeOut;
VTX_API decltype(DDCGetSecurityInfo) DCGetSecurityInfo;
VTX_API decltype(DDCSetSecurityInfo) DCSetSecurityInfo;
VTX_API decltype(DDCCheckConnSecurity) DCCheckConnSecurity;

// A label for the table's listing. Unless it is copied, the text must outlive the context.
VTX_API int32_t DCSetContextName(ContextHandle handle, const char* name, uint32_t copy);
VTX_API const char* DCGetContextName(ContextHandle handle);

namespace vtx {

// The CONN_GSS_ flags that the context's connection must have once it is authenticated.
uint32_t requiredProtection(const DContext& context);

}  // namespace vtx
