#pragma once

#include "vtx/schema.h"

VTX_API decltype(DDCDefineClass) DCDefineClass;
VTX_API decltype(DDCRemoveClass) DCRemoveClass;
VTX_API decltype(DDCAddOptionalsToClass) DCAddOptionalsToClass;
VTX_API decltype(DDCModifyClassDefinition) DCModifyClassDefinition;
VTX_API decltype(DDCChangeClassDefinition2) DCChangeClassDefinition;

// Writes one ACL of a class, with padding measured from `start`.
VTX_API int32_t DCWPutACLTemplate(ContextHandle context, uint8_t** cursor, const uint8_t* limit,
                                  const uint8_t* start, const DCACL* acl);
