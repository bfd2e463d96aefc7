#pragma once

#include "vtx/partitions.h"

VTX_API decltype(DDCMoveEntry) DCMoveEntry;

// The two halves of a move: the server of the new parent, which is the current entry, learns what
// to expect from where; then the server of the entry itself is told where to send it.
VTX_API int32_t DCBeginMoveEntry(ContextHandle context, const void* rdn,
                                 const void* sourceServerDN);
VTX_API int32_t DCFinishMoveEntry(ContextHandle context, uint32_t flags, uint32_t newParentID,
                                  const void* rdn, const void* targetServerDN);
