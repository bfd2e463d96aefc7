#pragma once

#include "vtx/schema.h"

VTX_API decltype(DDCReadAttrDef) DCReadAttrDef;
