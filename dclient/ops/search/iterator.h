// Sending an iterator's batch, and dispatching its results.
#pragma once

#include "vtx/iterator.h"

VTX_API decltype(DDCIteratorToCB) DCIteratorToCB;

// Sends the batch as it is and reads results up to its end. `*entryCount` (which may be null) is
// the number of entries in the result that is being delivered.
VTX_API int32_t DCIterate(ContextHandle context, uint32_t version, uint32_t size,
                          DCEntryCallback onEntry, DCValueCallback onValue, void* user,
                          uint32_t* entryCount, DCIter* iterator, DCIterCallback onResult);

// Writes one request with the batch, and tells how its reply is to be read. Outputs may be null.
VTX_API int32_t WFormatIterRequest(uint8_t** cursor, const uint8_t* limit, ContextHandle context,
                                   uint32_t version, uint32_t iteration, uint32_t* extendedReplicas,
                                   uint32_t* mask, uint32_t* infoType, const DCIter* iterator);
