// The subordinates of the current entry.
#pragma once

#include "vtx/list.h"

VTX_API decltype(DDCListToCB) DCListToCB;
VTX_API decltype(DDCListToBuffer) DCListToBuffer;
VTX_API decltype(DDCResolveBaseAndPattern) DCResolveBaseAndPattern;

// Writes a list request at `*cursor`, trusting that there is room.
VTX_API int32_t WPutListRequest(uint8_t** cursor, ContextHandle context, const DCListFilter* filter,
                                uint32_t iteration, uint32_t mask);
