// Search expressions into their wire form.
#pragma once

#include "dclient/core/messages/message_writer.h"
#include "vtx/search.h"

VTX_API decltype(DDCWPutSearchExp) DCWPutSearchExp;

// The three kinds of operand, each as it follows its operator. `op` decides whether a list has its
// count.
VTX_API int32_t DCWPutSearchSubExp(ContextHandle context, uint32_t extendedReplicas,
                                   uint8_t** cursor, const uint8_t* limit, uint32_t op,
                                   const DCSearchSubExp* list);
VTX_API int32_t DCWPutSearchExpItem(ContextHandle context, uint32_t extendedReplicas,
                                    uint8_t** cursor, const uint8_t* limit, const DCVALUE* item);
VTX_API int32_t DCWPutSearchExtMatch(ContextHandle context, uint32_t extendedReplicas,
                                     uint8_t** cursor, const uint8_t* limit,
                                     const DCExtensibleMatch* match);

namespace vtx {

// The expression of a filter, or without a filter the one that has no terms. The writer stands at a
// multiple of 4, before and after.
void writeExpressionOf(MessageWriter& writer, const DCSearchFilter* filter);

}  // namespace vtx
