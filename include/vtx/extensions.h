/* Protocol extensions: services that a server offers beside the directory, by name and number. */
#pragma once

#include "vtx/types.h"

enum { VTX_EXTENSION_VERSION_SIZE = 3, VTX_EXTENSION_QUERY_DATA_SIZE = 32 };

/* Looks up an extension of the connected server. A name of more than 255 bytes is
 * ERR_INVALID_PARAMETER. Each output may be NULL; the last two have the sizes above. */
VTX_API int32_t DDCWRQXGetInfoByName(ContextHandle context, const char* name, uint32_t* extension,
                                     uint8_t* version, void* queryData);

/* Sends a request of any length to an extension. `*replyLength` gives the room at `reply`, and
 * takes the length of the reply, which is cut to that room, or 0 after an error. Any pointer may be
 * NULL. ERR_REMOTE_FAILURE for a malformed reply. */
VTX_API int32_t DDCWRQXRequest(ContextHandle context, uint32_t extension, uint32_t requestLength,
                               const void* request, void* reply, uint32_t* replyLength);
