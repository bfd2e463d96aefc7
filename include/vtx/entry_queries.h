/* Short questions about an entry: what it holds, and who may do what with it. An output that takes
 * one number may be NULL. */
#pragma once

#include "vtx/values.h"

/* Sets `*matches` to 1 when an attribute of the current entry has this value, else to 0. `value` is
 * as in a DCVALUE. For every syntax `length` is the size of the value, with names in full and text
 * as UTF-16; one that needs much more is ERR_INSUFFICIENT_BUFFER. */
VTX_API int32_t DDCCompareAttribute(ContextHandle context, const void* attribute, uint32_t syntax,
                                    uint32_t length, const void* value, uint32_t* matches);

/* The same with flags for the server. One that is too old for them compares without. */
VTX_API int32_t DDCCompareAttributeEx(ContextHandle context, const void* attribute, uint32_t syntax,
                                      uint32_t length, const void* value, uint32_t flags,
                                      uint32_t* matches);

/* The number of entries in the partition whose root is the current entry. */
VTX_API int32_t DDCGetPartitionEntryCount(ContextHandle context, uint32_t* count);

/* What the entry named `subject` may do with an attribute of the current entry. */
VTX_API int32_t DDCGetEffectivePrivileges(ContextHandle context, const void* subject,
                                          const void* attribute, uint32_t* privileges);

/* 0 when the named entry may operate the console of the connected server. */
VTX_API int32_t DDCCheckConsoleOperator(ContextHandle context, const void* dn);

/* How a SEVList gives its entries, and with it the member that is in use. */
enum {
  SEV_DNS = 1,
  SEV_GUIDS = 2,
  SEV_ENTRY_IDS = 4,
};

/* The start of a buffer that also holds all that it points to. */
typedef struct SEVList {
  uint32_t count;
  union {
    const void* const* dns;
    const GUID* const* guids;
    const uint32_t* entryIDs;
  };
} SEVList;
VTX_PIN_SIZE(SEVList, 8);

/* Lists the entries whose rights the named one has as well: its security equivalences. `list` is a
 * buffer of `size` bytes. When that is too small the result is ERR_INSUFFICIENT_BUFFER, or
 * ERR_INSUFFICIENT_MEMORY for SEV_GUIDS. After an error the list is empty. */
VTX_API int32_t DDCGetSEVList(ContextHandle context, uint32_t kind, const void* dn, uint32_t size,
                              SEVList* list);
