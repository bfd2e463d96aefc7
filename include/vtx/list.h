/* Listing the subordinates of the current entry, and the two ways in which every operation with
 * many results delivers them.
 *
 * A ToCB operation calls back once per result. What the callback is given lasts until it returns. A
 * non-zero return stops the operation and becomes its result. The callback may use the context, but
 * the operation asks for its next page at whatever server and entry the context has by then.
 *
 * A ToBuffer operation stores records from the front of the caller's buffer, which is aligned for
 * them, and what they point to from its back. `*count` receives the number of records. The context
 * keeps the place, so call again with the same arguments until the count is 0, or give up with
 * DDCCloseContextIteration. A context keeps one place: another ToBuffer operation ends this one.
 * ERR_INSUFFICIENT_BUFFER means that the buffer does not hold even the next record. After any error
 * the count is 0, and the next call starts from the beginning.
 *
 * Both fail with ERR_INVALID_RESPONSE when a reply is malformed (within an entry's names, with
 * ERR_INVALID_REQUEST), or when the server sends page after page without a result. A NULL callback
 * or count is ERR_INVALID_PARAMETER. */
#pragma once

#include "vtx/entry_info.h"

/* Which subordinates to list. A NULL filter is a zeroed one, except that the context's
 * CTX_LIST_READ_OPTION and CTX_ENTRY_OPTION go to the server only with a filter. */
typedef struct DCListFilter {
  uint32_t options[4];   /* each is on or off; only the server gives them a meaning */
  const void* className; /* NULL for any */
  const void* pattern;   /* an RDN that may hold wildcards; NULL for any */
  TIMESTAMP timeStamp;
} DCListFilter;
VTX_PIN_SIZE(DCListFilter, 32);

/* `entry` is the record of the ENTRY_ fields that were asked for. */
typedef int32_t (*DCEntryCallback)(ContextHandle context, const void* entry, void* user);

/* Each result is a record of the ENTRY_ fields in `mask`. */
VTX_API int32_t DDCListToCB(ContextHandle context, const DCListFilter* filter, uint32_t mask,
                            DCEntryCallback callback, void* user);
VTX_API int32_t DDCListToBuffer(ContextHandle context, const DCListFilter* filter, uint32_t mask,
                                uint32_t bufferSize, void* buffer, uint32_t* count);

/* In ENTRY_FLAGS: a name that ends in this entry lists what lies below it. */
#define ENTRY_FLAG_LIST_BASE 0x4u

/* Prepares a list from a name as a user would write it. A name without a wildcard in its last RDN
 * whose entry has ENTRY_FLAG_LIST_BASE becomes the current entry, and the pattern is a lone
 * wildcard. For any other the parent becomes the current entry, and the last RDN is the pattern.
 * `pattern` has room for VTX_RDN_SIZE bytes of UTF-16 or VTX_LOCAL_RDN_SIZE of 8-bit text. Fails as
 * DDCResolveName does; RESOLVE_ID_OPTION_1 is ERR_INVALID_PARAMETER. */
VTX_API int32_t DDCResolveBaseAndPattern(ContextHandle context, uint32_t resolveFlags,
                                         const void* name, void* pattern);
