// Entry information: the verb that asks for it, and the decoder that lists, searches and iterators
// share.
#pragma once

#include "dsutil/wire/reader.h"
#include "vtx/entry_info.h"
#include "vtx/names.h"

VTX_API decltype(DDCGetEntryInfo) DCGetEntryInfo;

// The DN of the current entry, as a specifier whose parts lie in `area`.
VTX_API int32_t DCGetESpec(ContextHandle context, ESpec* specifier, uint32_t size, void* area);

// The size of a record that starts at an aligned address (`packed`), or the most that it takes at
// any other.
VTX_API uint32_t WGetEntryInfoStructSize(uint32_t mask, int32_t packed);

// Decode one section. The record goes to `*record` and the names below `*top`; on success these two
// and the cursor move on. The first keeps the two apart by itself, and the second at the given
// bounds.
VTX_API int32_t WGetAndBufferEntryInfo(ContextHandle context, const uint8_t** cursor,
                                       const uint8_t* limit, uint32_t mask, uint8_t** record,
                                       uint8_t** top);
VTX_API int32_t WGetEntryInfoWithStruct(ContextHandle context, const uint8_t** cursor,
                                        const uint8_t* limit, uint32_t mask, uint8_t** record,
                                        const uint8_t* recordLimit, uint8_t* bottom, uint8_t** top);

namespace vtx {

class Request;
class ResultArea;

// Sends the verb for any entry of the connected server, and asks for its DNs as tuned names.
[[nodiscard]] int32_t askForTunedFields(Request& request, uint32_t mask, uint32_t entryID);

// Decodes the section at the reader's position into a record at the area's front and names at its
// back. ERR_INSUFFICIENT_BUFFER when they do not fit; after any error the reader and the area are
// as they were.
int32_t getEntryInfo(Reader& reply, uint32_t mask, ResultArea& area);

}  // namespace vtx
