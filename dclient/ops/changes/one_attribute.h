// Changes to one attribute of the current entry, in the oldest form of a modify, which every server
// takes.
#pragma once

#include "vtx/changes.h"

VTX_API decltype(DDCRemoveAttribute) DCRemoveAttribute;

// Add and remove one value of an attribute that holds DNs.
VTX_API int32_t DCAddMember(ContextHandle context, const void* attribute, const void* dn);
VTX_API int32_t DCDeleteMember(ContextHandle context, const void* attribute, const void* dn);

// What a server's entry says about it. The state is sent only when the entry has another.
VTX_API int32_t DCModifyWRQServerVersion(ContextHandle context, const void* attribute,
                                         const void* version);
VTX_API int32_t DCSetWRQServerState(ContextHandle context, const void* attribute, uint32_t state);
VTX_API int32_t DCSetNetworkAddresses(ContextHandle context, const void* attribute,
                                      const Referral* addresses);
