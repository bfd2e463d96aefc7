/* Partitions and their replicas, and moving an entry.
 *
 * A call that changes a partition names it by its root, which must be the context's current entry.
 * `flags` go to the server as they are. Most of these only start the work, which the servers finish
 * among themselves. Names are in the context's form. */
#pragma once

#include "vtx/list.h"
#include "vtx/resolve_flags.h"

/* Makes the current entry the root of a new partition, and joins it to its parent again. */
VTX_API int32_t DDCSplitPartition(ContextHandle context, uint32_t flags);
VTX_API int32_t DDCJoinPartitions(ContextHandle context, uint32_t flags);

VTX_API int32_t DDCAbortPartitionOperation(ContextHandle context, uint32_t flags);
VTX_API int32_t DDCRepairTimeStamps(ContextHandle context, uint32_t flags);

/* `type` is one of the REPLICA_ types. */
VTX_API int32_t DDCAddReplica(ContextHandle context, uint32_t flags, const void* serverDN,
                              uint32_t type);
VTX_API int32_t DDCChangeReplicaType(ContextHandle context, uint32_t flags, const void* serverDN,
                                     uint32_t type);
VTX_API int32_t DDCRemoveReplica(ContextHandle context, uint32_t flags, const void* serverDN);

/* A partition on the connected server that hangs from no other. */
VTX_API int32_t DDCCreateOrphanPartition(ContextHandle context, const void* name);
VTX_API int32_t DDCRemoveOrphanPartition(ContextHandle context);

/* Asks for the partition to be synchronised. The server gives `value` its meaning. */
VTX_API int32_t DDCRequestPartitionSync(ContextHandle context, uint32_t value);

/* Has the named server receive the whole partition anew, and has the connected one send all of it
 * to the others. */
VTX_API int32_t DDCReceiveAllUpdates(ContextHandle context, const void* serverDN);
VTX_API int32_t DDCSendAllUpdates(ContextHandle context);

/* The fields of a partition. A record of them is laid out as a struct of those that were asked for,
 * in this order. Where only the server gives a field its meaning it is named by its kind and place.
 * One that the server leaves out is 0 or NULL. */
#define PARTITION_RETURNED_FIELDS 0x1u /* uint32_t: which of those asked for the server sent */
#define PARTITION_ROOT_ID 0x2u         /* uint32_t */
#define PARTITION_NUMBER_1 0x4u        /* uint32_t */
#define PARTITION_TIME_STAMP 0x8u      /* TIMESTAMP */
#define PARTITION_NUMBER_2 0x10u       /* uint32_t */
#define PARTITION_NUMBER_3 0x20u       /* uint32_t */
#define PARTITION_DN 0x40u             /* void* */
#define PARTITION_NUMBER_4 0x80u       /* uint32_t */
#define PARTITION_BOOLEAN 0x100u       /* uint32_t, 0 or 1 */
#define PARTITION_NUMBER_5 0x200u      /* uint32_t */

/* Options of a list of partitions, for the server. */
#define PARTITIONS_OPTION_1 0x1u
#define PARTITIONS_OPTION_2 0x2u
#define PARTITIONS_OPTION_3 0x4u

typedef int32_t (*DCPartitionListCallback)(ContextHandle context, const void* serverDN,
                                           const void* partition, void* user);

/* List the partitions that the connected server holds, in the two ways of vtx/list.h. `serverDN` is
 * NULL or has VTX_TUNED_NAME_SIZE bytes for the name of that server. */
VTX_API int32_t DDCListPartitionsToCB(ContextHandle context, uint32_t options, uint32_t mask,
                                      DCPartitionListCallback callback, void* user);
VTX_API int32_t DDCListPartitionsToBuffer(ContextHandle context, uint32_t options, uint32_t mask,
                                          uint32_t bufferSize, void* buffer, uint32_t* count,
                                          void* serverDN);

/* The record of the partition whose root is the current entry; else ERR_NO_SUCH_PARTITION. */
VTX_API int32_t DDCGetPartitionInfo(ContextHandle context, uint32_t mask, uint32_t bufferSize,
                                    void* buffer, void* serverDN);

/* Moves the current entry of `source` below that of `newParent`, which may be on another server.
 * `rdn` is its new name in the form of `source`, or NULL to keep the old one. */
VTX_API int32_t DDCMoveEntry(ContextHandle source, ContextHandle newParent, uint32_t flags,
                             const void* rdn);
