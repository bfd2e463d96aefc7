#pragma once

#include "vtx/schema.h"

VTX_API decltype(DDCReadClassDefToCB) DCReadClassDefToCB;
VTX_API decltype(DDCReadClassDefToBuffer) DCReadClassDefToBuffer;
VTX_API decltype(DDCListContainableClassesToCB) DCListContainableClassesToCB;
VTX_API decltype(DDCListContainableClassesToBuffer) DCListContainableClassesToBuffer;

// Each decodes one part of a class read into the free bytes from `bottom` up to `*top`, and on
// success moves the cursor on and the top down.
VTX_API int32_t DCGetClassToBuffer(ContextHandle context, const uint8_t** cursor,
                                   const uint8_t* limit, uint32_t infoType, uint8_t* bottom,
                                   uint8_t** top, const void** name, DCCLASSDEFVALUE* definition);
using RuleGroupFunction = int32_t(ContextHandle context, const uint8_t** cursor,
                                  const uint8_t* limit, uint8_t* bottom, uint8_t** top,
                                  const void* const** names);
VTX_API RuleGroupFunction DCGetClassRuleGroupToBuffer;
VTX_API RuleGroupFunction DCGetAttributeRuleGroupToBuffer;
VTX_API int32_t DCGetClassDefaultACLToBuffer(ContextHandle context, const uint8_t** cursor,
                                             const uint8_t* limit, uint8_t* bottom, uint8_t** top,
                                             const DCACL* const** acls);
VTX_API int32_t DCGetACLToBuffer(ContextHandle context, const uint8_t** cursor,
                                 const uint8_t* limit, uint8_t* bottom, uint8_t** top,
                                 const DCACL** acl);
