// The operations of a transaction as they stand in its requests. Entries are named by specifiers.
#pragma once

#include "vtx/transaction.h"

// Between an operation and the verb that carries it; MOT_UNKNOWN when there is none.
VTX_API uint32_t DCMOTVerbToOp(uint32_t verb, uint32_t version);
VTX_API uint32_t DCMOTOpToVerb(uint32_t operation);

// Each writes the body of one record. Only on success does it move the cursor and count the record.
VTX_API int32_t DCWPutRenameEntry(ContextHandle context, uint8_t** cursor, const uint8_t* limit,
                                  uint32_t* recordCount, const DCMOTRenameEntry* entry);
VTX_API int32_t DCWPutRemoveEntry(ContextHandle context, uint8_t** cursor, const uint8_t* limit,
                                  uint32_t* recordCount, const DCMOTRemoveEntry* entry);

// These two write as many items as fit from `*progress` on, move that past them, and set `*full`
// when some are left. With room for none they write nothing, which is no error. The new entry's DN
// goes first while `*dnPending` is set.
VTX_API int32_t DCWPutModifyEntry(ContextHandle context, uint8_t** cursor, const uint8_t* limit,
                                  uint32_t* recordCount, uint32_t handle,
                                  const DCMOTModifyEntry* entry, uint32_t* progress,
                                  uint32_t* full);
VTX_API int32_t DCWPutAddEntry(ContextHandle context, uint8_t** cursor, const uint8_t* limit,
                               uint32_t* recordCount, uint32_t handle, const DCMOTAddEntry* entry,
                               uint32_t* dnPending, uint32_t* progress, uint32_t* full);
