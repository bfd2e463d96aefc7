// The rest of the memory interface, beside DMAlloc, DMRealloc and DMFree.
#pragma once

#include "vtx/memory.h"
#include "vtx/module.h"

// Counted start and stop. Allocation works without them; they only tag the blocks.
VTX_API int32_t DMInit(OVP_ModHandle_t* module);
VTX_API void DMExit();

// There is no shared segment in a client: these are DMAlloc and DMFree, and attaching gives null.
VTX_API void* DMSharedAlloc(const char* name, uint32_t size);
VTX_API void DMSharedFree(void* block);
VTX_API void* DMSharedAttach();

// Memory that may be handed to the host's event system.
VTX_API void* DMAllocPersist(uint32_t size);
VTX_API void DMFreePersist(void* block);

// Debugging aids of a host; they do nothing here.
VTX_API void DMEnsurePersist(void* block);
VTX_API void DMDisplayMemBlockStack();
