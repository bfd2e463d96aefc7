// A block with the expression of a search without a filter, for a host that looks for one. The
// library writes that expression by itself and never reads the block.
#pragma once

#include "vtx/api.h"

// A host calls these while it starts and stops, from one thread.
VTX_API int32_t LoadDCModify();
VTX_API void UnloadDCModify();

// There is no shared block to attach to: always ERR_INSUFFICIENT_MEMORY.
VTX_API int32_t AttachDCModify();

VTX_API uint32_t Sizeof_DCMODIFYSHAREDMEM();
