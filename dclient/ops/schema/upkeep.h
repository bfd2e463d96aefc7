#pragma once

#include "vtx/schema.h"

VTX_API decltype(DDCSchemaIsInUseLocally) DCSchemaIsInUseLocally;
VTX_API decltype(DDCNewSchemaEpoch) DCNewSchemaEpoch;
VTX_API decltype(DDCRequestSchemaSync) DCRequestSchemaSync;
VTX_API int32_t DCSchemaReset(ContextHandle context);
