/* Strings and names between a context's form and the directory's.
 *
 * The directory speaks UTF-16 and full names in SlashDelims. A context has 8-bit or UTF-16 text,
 * its own delimiters, and names relative to its base. The library converts at every request and
 * reply; these calls are for code that must do so itself. Sizes are in bytes and include the
 * terminator. What does not fit is ERR_INSUFFICIENT_BUFFER, or ERR_ILLEGAL_DS_NAME for a UTF-16 DN.
 */
#pragma once

#include "vtx/names.h"
#include "vtx/types.h"

/* From the context's form to a full DN, in VTX_TUNED_NAME_SIZE bytes. `flags` is ignored. */
VTX_API int32_t DDCStandardizeDN(ContextHandle context, const void* name, uint32_t flags,
                                 char16_t* full);

/* The reverse, in VTX_DN_SIZE bytes of UTF-16 or VTX_LOCAL_DN_SIZE of 8-bit text. */
VTX_API int32_t DDCLocalizeDN(ContextHandle context, const char16_t* full, void* name);

/* Convert any string. As 8-bit text it is cut to `size` if the context has a no-map text. */
VTX_API int32_t DDCCUniToContext(ContextHandle context, const char16_t* source, uint32_t size,
                                 void* target);
VTX_API int32_t DDCCUniFromContext(ContextHandle context, const void* source, uint32_t size,
                                   char16_t* target);

/* The size of a string in the context's form, and the most that it takes as UTF-16. */
VTX_API uint32_t DDCCstrsize(ContextHandle context, const void* string);
VTX_API uint32_t DDCCunisize(ContextHandle context, const void* string);

/* Copies a string into `size` bytes; a size of 0 is not checked. */
VTX_API int32_t DDCCstrcpy(ContextHandle context, void* target, uint32_t size, const void* source);

/* Compare as strcmp, strcasecmp and strncasecmp do. */
VTX_API int32_t DDCCstrcmp(ContextHandle context, const void* first, const void* second);
VTX_API int32_t DDCCstricmp(ContextHandle context, const void* first, const void* second);
VTX_API int32_t DDCCstrincmp(ContextHandle context, const void* first, const void* second,
                             uint32_t count);

/* Write into a request at `*cursor`, up to `limit`, and move the cursor on. NULL is written as "no
 * name". `flags` is ignored. An RDN of more than 128 units is ERR_INVALID_RDN. */
VTX_API int32_t DDCWPutDN(ContextHandle context, uint8_t** cursor, const uint8_t* limit,
                          uint32_t flags, const void* name);
VTX_API int32_t DDCWPutRDN(ContextHandle context, uint8_t** cursor, const uint8_t* limit,
                           const void* rdn);
VTX_API int32_t DDCWPutString(ContextHandle context, uint8_t** cursor, const uint8_t* limit,
                              const void* string);

/* Read from a reply and move the cursor on; a NULL output skips the item. A malformed item is
 * ERR_INVALID_REQUEST, and a tuned name that the context did not ask for ERR_REMOTE_FAILURE. A DN
 * needs VTX_TUNED_NAME_SIZE bytes or what DDCWGetDNMaxSize says; as 8-bit text it never takes more
 * than VTX_LOCAL_DN_SIZE, and one that would is ERR_INSUFFICIENT_BUFFER. An RDN needs VTX_RDN_SIZE
 * bytes of UTF-16 or VTX_LOCAL_RDN_SIZE of 8-bit text. An 8-bit string is cut to `size` if the
 * context has a no-map text. */
VTX_API int32_t DDCWGetDN(ContextHandle context, const uint8_t** cursor, const uint8_t* limit,
                          void* name);
VTX_API int32_t DDCWGetRDN(ContextHandle context, const uint8_t** cursor, const uint8_t* limit,
                           void* rdn);
VTX_API int32_t DDCWGetString(ContextHandle context, const uint8_t** cursor, const uint8_t* limit,
                              uint32_t size, void* string);

/* Room that is enough for the item at `cursor`. */
VTX_API int32_t DDCWGetDNMaxSize(ContextHandle context, const uint8_t* cursor, const uint8_t* limit,
                                 uint32_t* size);
VTX_API int32_t DDCWGetStringMaxSize(ContextHandle context, const uint8_t* cursor,
                                     const uint8_t* limit, uint32_t* size);
