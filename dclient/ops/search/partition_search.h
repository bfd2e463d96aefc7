// The search of one partition, page by page.
#pragma once

#include "vtx/search.h"

VTX_API decltype(DDCSearchFromPartition) DCSearchFromPartition;

// Writes the request for one page, and tells how its reply is to be read. Outputs may be null.
VTX_API int32_t WPutSearchRequest(uint8_t** cursor, const uint8_t* limit, ContextHandle context,
                                  uint32_t version, const DCSearchFilter* filter,
                                  uint32_t iteration, uint32_t* extendedReplicas, uint32_t* mask,
                                  uint32_t* infoType);
