/* Sending requests that the caller has encoded. */
#pragma once

#include "vtx/types.h"

/* Sends a directory verb to the context's server and returns its completion code. Request and reply
 * may share a buffer. `*replyLength` (which may be NULL) is valid with any code of the server's.
 * ERR_REMOTE_FAILURE stands for a reply that is malformed or larger than `replySize`, and
 * ERR_CRC_FAILURE for a damaged one. */
VTX_API int32_t DDCRequest(ContextHandle context, uint32_t verb, uint32_t requestLength,
                           const void* request, uint32_t replySize, uint32_t* replyLength,
                           void* reply);

/* Exchanges one packet of any WRQ function, from one buffer or from up to four pieces each way. */
VTX_API int32_t DDCWRQRequest(ContextHandle context, uint32_t function, uint32_t requestLength,
                              const void* request, uint32_t replySize, uint32_t* replyLength,
                              void* reply);
VTX_API int32_t DDCWRQRequestEx(ContextHandle context, uint32_t function, uint32_t requestCount,
                                const NCFRAGMENT* request, uint32_t replyCount,
                                const NCFRAGMENT* reply, uint32_t* replyLength);
