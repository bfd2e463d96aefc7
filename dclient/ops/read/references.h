// The entries that refer to the current one.
#pragma once

#include "vtx/read.h"

VTX_API decltype(DDCReadReferenceToCB) DCReadReferenceToCB;
VTX_API decltype(DDCReadReferenceToBuffer) DCReadReferenceToBuffer;

// The outputs, which may be null, tell what the request took from the filter or its absence.
VTX_API int32_t WPutReadReferenceRequest(ContextHandle context, uint8_t** cursor,
                                         const uint8_t* limit, const DCReferenceFilter* filter,
                                         uint32_t iteration, uint32_t* mask, uint32_t* infoType,
                                         uint32_t* extendedReplicas, uint32_t* allAttributes);
