/* Listing the directory trees that the hosts file and SLP know of. The context needs no connection:
 * it only gives the form of the pattern and of the names. */
#pragma once

#include "vtx/types.h"

/* `name` lasts until the callback returns. A non-zero return stops the listing and becomes its
 * result. */
typedef int32_t (*DCTreeCallback)(ContextHandle context, const void* name, void* user);

/* `pattern` is a tree name that may hold wildcards. */
VTX_API int32_t DDCListDirectoriesToCB(ContextHandle context, const void* pattern,
                                       DCTreeCallback callback, void* user);

/* Stores `*count` pointers from the front of the buffer, and the names from its back. Lack of room
 * is no error: names are left out, and `*bytesNeeded` is then above `size`. */
VTX_API int32_t DDCListDirectoriesToBuffer(ContextHandle context, const void* pattern,
                                           uint32_t size, uint32_t* bytesNeeded, uint32_t* count,
                                           void* buffer);
