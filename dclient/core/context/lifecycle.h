// Creating, copying and freeing contexts.
#pragma once

#include "vtx/context.h"

VTX_API decltype(DDCCreateContext) DCCreateContext;
VTX_API decltype(DDCFreeContext) DCFreeContext;
VTX_API decltype(DDCDuplicateContext) DCDuplicateContext;
VTX_API decltype(DDCDuplicateContextEx) DCDuplicateContextEx;
