// Values out of replies, into a caller's buffer.
#pragma once

#include "dclient/core/messages/result_area.h"
#include "dclient/core/names/name_cursors.h"
#include "dclient/ops/values/syntax.h"

// Each decodes one value, from its length word on, into the free bytes from `bottom` up to `*top`,
// and lowers `*top` to it. An empty value leaves `*top` where it is.
VTX_API int32_t WGetAttrValue(ContextHandle context, const uint8_t** cursor, const uint8_t* limit,
                              uint32_t extendedReplicas, uint32_t syntax, uint8_t* bottom,
                              uint8_t** top);
VTX_API int32_t AddReplicaToBuffer(ContextHandle context, const uint8_t** cursor,
                                   const uint8_t* limit, uint32_t extended, uint8_t* bottom,
                                   uint8_t** top);
VTX_API BufferFunction AddDataToBuffer;
VTX_API BufferFunction AddCIListToBuffer;
VTX_API BufferFunction AddFaxNumberToBuffer;
VTX_API BufferFunction AddNetAddressToBuffer;
VTX_API BufferFunction AddOctetListToBuffer;
VTX_API BufferFunction AddEMailAddressToBuffer;
VTX_API BufferFunction AddPathToBuffer;
VTX_API BufferFunction AddACLToBuffer;
VTX_API BufferFunction AddBacklinkToBuffer;
VTX_API BufferFunction AddTypedNameToBuffer;

// Lower `*top` until its distance from `bottom` suits a uint32_t, or a pointer.
// ERR_INSUFFICIENT_BUFFER when it lies below `bottom`.
VTX_API int32_t AlignDown32(const uint8_t* bottom, uint8_t** top);
VTX_API int32_t AlignDownNative(const uint8_t* bottom, uint8_t** top);

namespace vtx {

// Stores the next value of the reply at the back of the area. `value` tells the syntax and gets the
// pointer and the length; an unknown syntax is taken for plain bytes. The outcome is
// area.result(reply).
void storeValue(Reader& reply, ResultArea& area, DCVALUE& value,
                ReplicaForm replicas = ReplicaForm::Plain);

}  // namespace vtx
