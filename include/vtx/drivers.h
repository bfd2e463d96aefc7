/* Integration drivers, which keep the directory in step with other systems, and the filters that
 * limit what a driver or a server's replicas get.
 *
 * Names are in the context's form. A `version` is 0 unless more is said; any other is
 * ERR_INVALID_API_VERSION. A NULL record, filter, size or output is ERR_INVALID_PARAMETER. */
#pragma once

#include "vtx/names.h"
#include "vtx/types.h"

/* The driver set of the connected server. NULL leaves the server without one. */
VTX_API int32_t DDCSetIntegrationDriverSet(ContextHandle context, const void* dn);
/* `dn` has room for any DN in the context's form. */
VTX_API int32_t DDCGetIntegrationDriverSet(ContextHandle context, void* dn);

typedef struct DCDriverState {
  uint32_t state; /* the server gives it its meaning */
  union {
    char local[VTX_LOCAL_DN_SIZE];
    char16_t unicode[VTX_TUNED_NAME_SIZE / 2];
  } dn;
} DCDriverState;

/* The state of the driver that the record names. */
VTX_API int32_t DDCSetIntegrationDriverState(ContextHandle context, const DCDriverState* driver);
VTX_API int32_t DDCGetIntegrationDriverState(ContextHandle context, DCDriverState* driver);

VTX_API int32_t DDCReSyncDriver(ContextHandle context, uint32_t version, const void* driverDN);

/* The server gives the two words their meaning. */
VTX_API int32_t DDCUpdateDriverTimestamp(ContextHandle context, uint32_t first, uint32_t second);

/* A filter is one array of names: each class is followed by its attributes and a NULL, and a NULL
 * in the place of a class ends it.
 *
 *   const void* filter[] = {"User", "CN", "Surname", NULL, "Group", NULL, NULL};
 *
 * A call that reads one puts the array at the start of `buffer`, which is aligned for pointers, and
 * the names behind it. `*size` is the size of the buffer. If that is too small, or `buffer` is
 * NULL, the result is ERR_INSUFFICIENT_BUFFER and `*size` grows to one that is enough. A filter of
 * more than 1 MiB on the wire gives the same result, but leaves `*size` as it is. */

enum { REPLICATION_FILTER_SET = 0, REPLICATION_FILTER_CLEAR = 1 };

/* What the connected server's replicas keep. The setter's `version` is a REPLICATION_FILTER_ code,
 * and clearing needs no filter. */
VTX_API int32_t DDCSetReplicationFilter(ContextHandle context, uint32_t version, uint32_t reserved,
                                        const void* const* filter);
VTX_API int32_t DDCGetReplicationFilter(ContextHandle context, uint32_t version, uint32_t* size,
                                        void* buffer);

/* The filter of the driver that is the current entry. It lies in a stream, so these close one that
 * the context has open. */
VTX_API int32_t DDCSetIntegrationDriverFilter(ContextHandle context, uint32_t reserved,
                                              const void* const* filter);
VTX_API int32_t DDCGetIntegrationDriverFilter(ContextHandle context, uint32_t* size, void* buffer);
