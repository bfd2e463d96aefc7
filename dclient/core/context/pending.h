// What a context keeps open on its server between calls: one iteration and one stream.
#pragma once

#include "vtx/context.h"
#include "vtx/streams.h"

// How an open stream is read, written and closed.
enum : uint32_t {
  STREAM_KIND_VERB = 1,  // with directory verbs
  STREAM_KIND_FILE = 2,  // as a file of the server, with WRQ functions
};

VTX_API decltype(DDCGetContextIterationInfo) DCGetContextIterationInfo;
VTX_API decltype(DDCSetContextIterationInfo) DCSetContextIterationInfo;
VTX_API decltype(DDCCloseContextIteration) DCCloseContextIteration;
VTX_API decltype(DDCCloseIteration) DCCloseIteration;

// Both getters return VTX_NO_OPEN_STREAM when there is none.
VTX_API decltype(DDCGetContextStreamSize) DCGetContextStreamSize;
VTX_API int32_t DCGetContextStreamHandle(ContextHandle handle, uint32_t* stream, uint32_t* kind);
VTX_API int32_t DCSetContextStreamHandle(ContextHandle handle, uint32_t stream, uint32_t kind);
VTX_API int32_t DCSetContextStreamSize(ContextHandle handle, uint32_t size);
// The first forgets the stream without closing it; the second sets all bits of its size.
VTX_API int32_t DCClearContextStreamHandle(ContextHandle handle);
VTX_API int32_t DCClearContextStreamSize(ContextHandle handle);

VTX_API decltype(DDCCloseStream) DCCloseStream;
VTX_API int32_t NCCloseFile(ConnHandle connection, uint32_t file);
