// Values out of messages, each into a heap block of its own.
#pragma once

#include "dclient/ops/values/syntax.h"
#include "dsutil/memory/buffer.h"
#include "dsutil/wire/reader.h"

// readValueBlock for a C cursor. The caller frees `*value` with DMFree.
VTX_API int32_t DCWGetValue(ContextHandle context, const uint8_t** cursor, const uint8_t* limit,
                            uint32_t syntax, uint32_t* length, void** value);

using GetValueFunction = int32_t(ContextHandle context, const uint8_t** cursor,
                                 const uint8_t* limit, uint32_t* length, void** value);
VTX_API GetValueFunction DCWGetCIList;
VTX_API GetValueFunction DCWGetFaxNumber;
VTX_API GetValueFunction DCWGetEmail;
VTX_API GetValueFunction DCWGetPath;
VTX_API GetValueFunction DCWGetTypedName;

namespace vtx {

// Decodes the next value into a block that holds it with all that it points to, or none for an
// empty value. The string in a fax number, an e-mail address or a path is UTF-16 in any context.
//
// Plain bytes, addresses, octet lists, replica pointers, ACLs and back links are ERR_CANNOT_DECODE.
// Lack of memory is ERR_INSUFFICIENT_BUFFER, except for a typed name.
[[nodiscard]] int32_t readValueBlock(ContextHandle context, Reader& reader, uint32_t syntax,
                                     Buffer& block);

}  // namespace vtx
