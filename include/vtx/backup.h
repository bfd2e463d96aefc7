/* Saving an entry in the form in which its server stores it, and recreating it from that.
 *
 * The data is opaque. A `password`, which may be NULL, has the server protect it. The password
 * travels encrypted with the server's public key and is not kept; any error of finding that key
 * ends the call. With CTXE_BACKUP_OPTION a server that lacks the newest form of these requests
 * gives ERR_INVALID_API_VERSION, where otherwise an older form is tried.
 * Setting that option also switches the context's present connection to TLS. */
#pragma once

#include "vtx/types.h"

/* Gets one page, which is valid during the call. A result other than 0 ends the backup, which
 * returns it. `value` is the fourth word of a protected page, and 0 without a password. */
typedef int32_t (*DCBackupCallback)(ContextHandle context, uint32_t length, const void* data,
                                    void* user);
typedef int32_t (*DCBackupWithPassCallback)(ContextHandle context, uint32_t length,
                                            const void* data, void* user, uint32_t value);

/* Backs up the current entry, in pages of up to 64 KiB whatever `sizeHint` says.
 * ERR_INVALID_RESPONSE for a malformed page. The first form ignores CTXE_BACKUP_OPTION. */
VTX_API int32_t DDCBackupEntryToCB(ContextHandle context, uint32_t sizeHint,
                                   DCBackupCallback callback, void* user);
VTX_API int32_t DDCBackupEntryWithPassToCB(ContextHandle context, uint32_t sizeHint,
                                           DCBackupWithPassCallback callback, void* user,
                                           const char* password);

/* Flags of a restore. Any value but 0 leaves the restore open for another chunk. */
#define RESTORE_MORE 0x1u    /* this is not the last chunk */
#define RESTORE_WITH_DN 0x2u /* the request has a DN field, which is left empty */

/* Sends one chunk of the backup of the entry `rdn`, which is in the context's form. The first
 * chunk settles the current entry, the name and the password for all that follow, and goes again
 * as request version `fallbackVersion` to an older server.
 *
 * The context keeps the restore until a chunk with `flags` 0 completes it. An error ends it too, as
 * does another operation that keeps its state in the context; the next chunk is then a first. */
VTX_API int32_t DDCRestoreEntry(ContextHandle context, uint32_t fallbackVersion, const void* rdn,
                                uint32_t flags, uint32_t length, const void* data);
VTX_API int32_t DDCRestoreEntryWithPass(ContextHandle context, uint32_t fallbackVersion,
                                        const void* rdn, uint32_t flags, uint32_t length,
                                        const void* data, const char* password);
