// Lists of names in requests, and the room that they need. A list is an array of pointers to names
// in the context's form with a null at its end; a null list is an empty one.
#pragma once

#include "dclient/core/messages/message_writer.h"

// Each writes a count and the names, and moves the cursor only on success. The last takes DNs.
using PutListFunction = int32_t(ContextHandle context, uint8_t** cursor, const uint8_t* limit,
                                const void* const* names);
VTX_API PutListFunction DCWPutAttributeList;
VTX_API PutListFunction DCWPutClassList;
VTX_API PutListFunction DCWPutDCStringNameList;

// The bytes to set aside in a request for a string, a DN or a list, padding included.
VTX_API uint32_t WSizeOfDCString(ContextHandle context, const void* string);
VTX_API uint32_t WSizeOfDCStringName(ContextHandle context, const void* dn);
VTX_API uint32_t WSizeOfAttributeList(ContextHandle context, const void* const* names);
VTX_API uint32_t WSizeOfClassList(ContextHandle context, const void* const* names);
VTX_API uint32_t WSizeOfDCStringNameList(ContextHandle context, const void* const* dns);

namespace vtx {

// The names of a list, without the null.
std::span<const void* const> namesOf(const void* const* list);

// The first takes the names of attributes or of classes.
MessageWriter& writeSchemaNames(MessageWriter& writer, const void* const* names);
MessageWriter& writeDNs(MessageWriter& writer, const void* const* dns);

}  // namespace vtx
