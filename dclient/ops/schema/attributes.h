#pragma once

#include "vtx/schema.h"

VTX_API decltype(DDCReadAttrDef) DCReadAttrDef;
VTX_API decltype(DDCReadAttrDefToCB) DCReadAttrDefToCB;
VTX_API decltype(DDCReadAttrDefToBuffer) DCReadAttrDefToBuffer;
VTX_API decltype(DDCDefineAttribute) DCDefineAttribute;
VTX_API decltype(DDCChangeAttributeDefinition) DCChangeAttributeDefinition;
VTX_API decltype(DDCRemoveAttributeDefinition) DCRemoveAttributeDefinition;
