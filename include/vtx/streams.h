/* Attributes whose value is a stream of bytes. A context has at most one open at a time; without
 * one, these calls return VTX_NO_OPEN_STREAM. An offset and a count that together pass 2^32 are
 * ERR_INVALID_PARAMETER. */
#pragma once

#include "vtx/context.h"

enum { STREAM_READ = 1, STREAM_WRITE = 2, STREAM_READ_WRITE = 3 };

/* Opens an attribute of the current entry in a STREAM_ mode, after closing the stream that is still
 * open. `size` may be NULL. Moving to another server forgets the stream, so close it first. */
VTX_API int32_t DDCOpenStream(ContextHandle context, const void* attribute, uint32_t mode,
                              uint32_t* size);

/* Reads up to `count` bytes; fewer mean that the stream has ended. If `bytesRead` is NULL that is
 * ERR_END_OF_STREAM. ERR_INVALID_RESPONSE when the server miscounts. */
VTX_API int32_t DDCReadStream(ContextHandle context, uint32_t offset, uint32_t count, void* buffer,
                              uint32_t* bytesRead);

/* Writes `count` bytes; a count of 0 cuts the stream off at `offset`. `bytesWritten`, which may be
 * NULL, also tells how far a failed write got. */
VTX_API int32_t DDCWriteStream(ContextHandle context, uint32_t offset, uint32_t count,
                               const void* data, uint32_t* bytesWritten);

/* The context is without a stream afterwards, whatever the result. */
VTX_API int32_t DDCCloseStream(ContextHandle context);
