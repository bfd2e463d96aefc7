// Search expressions from their wire form.
#pragma once

#include "vtx/search_expression.h"

VTX_API decltype(DDCWGetSearchExp) DCWGetSearchExp;
VTX_API void DCWFreeSearchExp(DCSearchExp* expression);

// The three kinds of operand, each as it follows its operator. `op` decides whether a list has its
// count. To free one, make it the operand of a DMAlloc node and free that.
VTX_API int32_t DCWGetSearchSubExp(ContextHandle context, const uint8_t** cursor,
                                   const uint8_t* limit, uint32_t op, DCSearchSubExp** list);
VTX_API int32_t DCWGetSearchExpItem(ContextHandle context, const uint8_t** cursor,
                                    const uint8_t* limit, DCVALUE** item);
VTX_API int32_t DCWGetSearchExtMatch(ContextHandle context, const uint8_t** cursor,
                                     const uint8_t* limit, DCExtensibleMatch** match);
