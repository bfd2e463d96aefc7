/* Creating, changing and removing entries. Each call works on the context's current entry, so
 * resolve its name with RESOLVE_WRITABLE first. Nothing that is passed in is kept.
 *
 * A long list of values goes to the server in several requests. The result is 0 only when the
 * server has accepted them all; after an error it is told to drop those that it has. */
#pragma once

#include "vtx/values.h"

/* Creates an entry below the current one, which stays current. The `type` of a value is not used.
 *
 * `rdn` may be NULL only with CTX_ESPEC_NAMES (else ERR_INVALID_PARAMETER). A value without an
 * attribute then names the entry: as an RDN, or as a DN when there is no current entry.
 * ERR_INVALID_REQUEST when one value is too large for a request of 64 KiB. */
VTX_API int32_t DDCCreateEntry(ContextHandle context, const void* rdn, uint32_t count,
                               const DCVALUE* values);

/* The one flag of DDCCreateEntryEx. Only the server gives it a meaning. */
#define CREATE_OPTION 0x1u

VTX_API int32_t DDCCreateEntryEx(ContextHandle context, const void* rdn, uint32_t count,
                                 const DCVALUE* values, uint32_t flags);

/* Applies the changes in order; the `type` of each is a CHANGE_ type. ERR_INSUFFICIENT_BUFFER when
 * one is too large for a request of 64 KiB, and ERR_INCOMPATIBLE_DS_VERSION for a change to
 * "Object Class" on a server before build 800. */
VTX_API int32_t DDCModifyEntry(ContextHandle context, uint32_t count, const DCVALUE* changes);

/* Removes one attribute with all its values. */
VTX_API int32_t DDCRemoveAttribute(ContextHandle context, const void* attribute);

/* Renames the entry. With `deleteOld` it does not keep its old name as a value. */
VTX_API int32_t DDCModifyRDN(ContextHandle context, const void* rdn, uint32_t deleteOld);

/* Remove the entry: alone, or with all that lies below it. */
VTX_API int32_t DDCRemoveEntry(ContextHandle context);
VTX_API int32_t DDCRemoveSubtree(ContextHandle context);

/* The calls below are for repair tools. Only the server gives their plain numbers a meaning. */

/* Gives the entry another class. `option` is on or off. */
VTX_API int32_t DDCMutateEntry(ContextHandle context, uint32_t option, const void* className);

/* Has the server send the entry to the other replicas again. */
VTX_API int32_t DDCResendEntry(ContextHandle context);

/* Merges the entry with the one that the time stamp stands for, or for NULL the number. */
VTX_API int32_t DDCMergeEntries(ContextHandle context, const TIMESTAMP* timeStamp, uint32_t number);

/* Links the entry to the replica at `referral`. ERR_FATAL stands for any lack of room. */
VTX_API int32_t DDCSetReplicaPointer(ContextHandle context, uint32_t first, uint32_t second,
                                     const Referral* referral, uint32_t third);
