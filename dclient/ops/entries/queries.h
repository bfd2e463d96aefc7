// Questions about the current entry that the server answers with one number.
#pragma once

#include "vtx/entry_queries.h"

VTX_API decltype(DDCCompareAttribute) DCCompareAttribute;
VTX_API decltype(DDCCompareAttributeEx) DCCompareAttributeEx;
VTX_API decltype(DDCGetPartitionEntryCount) DCGetPartitionEntryCount;

// DDCCompareAttribute for an attribute that holds DNs.
VTX_API int32_t DCIsMember(ContextHandle context, const void* attribute, const void* dn,
                           uint32_t* isMember);
