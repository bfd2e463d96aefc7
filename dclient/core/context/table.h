// The table of all contexts.
//
// A handle is a generation in its upper half and a slot in its lower. Each module has its own
// generation, which changes when its last context is freed, so a handle that is kept too long or
// belongs to another module does not reach a reused slot.
#pragma once

#include "dclient/core/context/context.h"
#include "dsutil/sync/critical_section.h"

// Start and stop. The stop frees the contexts that are still in use.
VTX_API int32_t LoadDClient();
VTX_API void UnloadDClient();

// There is no shared table to attach to: always ERR_INSUFFICIENT_MEMORY.
VTX_API int32_t AttachDClient();

VTX_API int32_t DCValidateContext(ContextHandle handle);

// The slots that exist, and those in use.
VTX_API uint32_t DCGetContextCount();
VTX_API uint32_t DCGetActiveContextCount();

namespace vtx {

// Guards the table, its counts and generations, and the defaults of new contexts; not what is in a
// record. Only the walk of DCContextTableToCB takes other locks under it: the connection layer's,
// and whatever its callback takes.
extern CriticalSection contextTableLock;

constexpr uint32_t slotOf(ContextHandle handle) { return static_cast<uint32_t>(handle) & 0xFFFF; }

// Moves a record into a free slot, and leaves it with the caller after an error.
[[nodiscard]] int32_t insertContext(DContext& context, ContextHandle* handle);

// Takes the record of a valid handle out of the table.
DContext removeContext(ContextHandle handle);

// The record in a slot below DCGetContextCount(); one that is free has no module. The caller holds
// the table lock.
DContext& contextInSlot(uint32_t slot);

}  // namespace vtx
