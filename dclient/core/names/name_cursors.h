// Caller-form names in messages, for those who hold a C cursor.
#pragma once

#include "vtx/caller_form.h"

VTX_API decltype(DDCWPutDN) DCWPutDN;
VTX_API decltype(DDCWPutRDN) DCWPutRDN;
VTX_API decltype(DDCWPutString) DCWPutString;
VTX_API decltype(DDCWPutString) DCWPutAttribute;
VTX_API decltype(DDCWPutString) DCWPutClass;

VTX_API decltype(DDCWGetDN) DCWGetDN;
VTX_API decltype(DDCWGetRDN) DCWGetRDN;
VTX_API decltype(DDCWGetString) DCWGetString;
VTX_API decltype(DDCWGetString) DCWGetAttribute;
VTX_API decltype(DDCWGetString) DCWGetClass;
VTX_API decltype(DDCWGetDNMaxSize) DCWGetDNMaxSize;
VTX_API decltype(DDCWGetStringMaxSize) DCWGetStringMaxSize;

// Each decodes one item into the free bytes from `bottom` up to `*top`, as high as it goes, and
// lowers `*top` to it. DCBufferTree reads nothing and stores the DN of the server's tree.
using BufferFunction = int32_t(ContextHandle handle, const uint8_t** cursor, const uint8_t* limit,
                               uint8_t* bottom, uint8_t** top);
VTX_API BufferFunction DCBufferString;
VTX_API BufferFunction DCBufferRDN;
VTX_API BufferFunction DCBufferAttribute;
VTX_API BufferFunction DCBufferClass;
VTX_API BufferFunction DCBufferDN;
VTX_API BufferFunction DCBufferTree;
