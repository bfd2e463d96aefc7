// Streams that an older server offers as files. Counts that are asked for may be null.
#pragma once

#include "vtx/types.h"

// On the context's connection, in pieces that keep to the server's blocks. A read of no bytes is
// ERR_INVALID_PARAMETER, and a write of none truncates.
VTX_API int32_t DCFileRead(ContextHandle context, uint32_t file, uint32_t offset, uint32_t count,
                           void* buffer, uint32_t* bytesRead);
VTX_API int32_t DCFileWrite(ContextHandle context, uint32_t file, uint32_t offset, uint32_t count,
                            const void* data, uint32_t* bytesWritten);

// One request each.
VTX_API int32_t NCReadFromFile(ConnHandle connection, uint32_t file, uint32_t offset,
                               uint32_t count, void* buffer, uint32_t* bytesRead);
VTX_API int32_t NCWriteToFile(ConnHandle connection, uint32_t file, uint32_t offset, uint32_t count,
                              const void* data);
