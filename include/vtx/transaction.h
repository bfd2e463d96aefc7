/* Multi-object transactions (MOT): changes to several entries that one server applies together.
 *
 * The context collects the operations, and sends them when they fill a request and at the commit.
 * It keeps them where it keeps the place of a ToBuffer operation, so such an operation ends a
 * pending transaction without notice, as does a move to another server. Resolve first, and use the
 * context for nothing else until the commit. */
#pragma once

#include "vtx/values.h"

/* The operations, with the record that each takes. */
enum {
  MOT_COMMIT = 0,    /* none */
  MOT_DISCARD_1 = 1, /* none; these two both give up the pending transaction */
  MOT_DISCARD_2 = 2,
  MOT_RENAME = 3, /* DCMOTRenameEntry */
  MOT_REMOVE = 4, /* DCMOTRemoveEntry */
  MOT_MODIFY = 5, /* DCMOTModifyEntry */
  MOT_ADD = 6,    /* DCMOTAddEntry */
};

/* An operation, verb or version that is not known. */
#define MOT_UNKNOWN 0xFFFFFFFFu

/* The flags of these records go to the server as they are. In the last two the lowest bit is the
 * library's, and must be clear. */

typedef struct DCMOTRenameEntry {
  uint32_t flags;
  const void* dn;
  const void* newRDN;
} DCMOTRenameEntry;
VTX_PIN_SIZE(DCMOTRenameEntry, 12);

typedef struct DCMOTRemoveEntry {
  uint32_t flags;
  const void* dn;
} DCMOTRemoveEntry;
VTX_PIN_SIZE(DCMOTRemoveEntry, 8);

typedef struct DCMOTModifyEntry {
  uint32_t flags;
  const void* dn;
  uint32_t count;
  const DCVALUE* changes;
} DCMOTModifyEntry;
VTX_PIN_SIZE(DCMOTModifyEntry, 16);

typedef struct DCMOTAddEntry {
  uint32_t flags;
  const void* dn; /* of the new entry */
  uint32_t count;
  const DCVALUE* values;
} DCMOTAddEntry;
VTX_PIN_SIZE(DCMOTAddEntry, 16);

/* The server's verdict. What it refuses may be an operation of an earlier call. */
typedef struct DCMOTErrorInfo {
  int32_t status;     /* 0, or the server's error code */
  uint32_t operation; /* these three: what was refused, or MOT_UNKNOWN */
  uint32_t verb;
  uint32_t version;
} DCMOTErrorInfo;
VTX_PIN_SIZE(DCMOTErrorInfo, 16);

/* Adds an operation to the context's transaction, which begins with the first. `record` is copied,
 * and `reserved` is not used.
 *
 * Check both the result and `errorInfo->status` after every call: a refusal by the server is the
 * result only when `errorInfo` is NULL. Either ends the transaction, here and on the server, and
 * the next operation begins a new one. ERR_NOT_IMPLEMENTED for an unknown operation, and
 * ERR_INSUFFICIENT_BUFFER when one value is too large for a request of nearly 64 KiB. */
VTX_API int32_t DDCMultiObjectTransaction(ContextHandle context, uint32_t reserved,
                                          uint32_t operation, const void* record,
                                          DCMOTErrorInfo* errorInfo);

typedef struct DCMOTOperationInfo {
  uint32_t operation; /* MOT_UNKNOWN when the library has none for this verb and version */
  uint32_t verb;
  uint32_t version;
  uint32_t known; /* 0 for MOT_UNKNOWN, else 1 */
} DCMOTOperationInfo;
VTX_PIN_SIZE(DCMOTOperationInfo, 16);

/* Lists the two discards and the operations that the connected server takes in a transaction. When
 * they are more than `capacity` the result is ERR_INSUFFICIENT_BUFFER, with `*count` still set. */
VTX_API int32_t DDCMultiObjectTransactionQuery(ContextHandle context, uint32_t capacity,
                                               uint32_t* count, DCMOTOperationInfo* operations);
