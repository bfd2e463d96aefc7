// The attributes of the current entry.
#pragma once

#include "dclient/core/messages/message_writer.h"
#include "vtx/read.h"

VTX_API decltype(DDCReadToCB) DCReadToCB;
VTX_API decltype(DDCReadToBuffer) DCReadToBuffer;

VTX_API int32_t WPutReadRequest(uint8_t** cursor, const uint8_t* limit, ContextHandle context,
                                const DCReadFilter* filter, uint32_t iteration, uint32_t infoType);

namespace vtx {

// The part of its flag word that a read shares with a read of references.
uint32_t commonReadFlags(ContextHandle context, uint32_t extendedReplicas);

}  // namespace vtx
