// The control verb, with which repair tools reach into a server's replication. What its flags,
// function codes and words mean is the server's business. A reply that is not as it should be is
// ERR_INVALID_RESPONSE.
//
// An ID list that a call hands out is the caller's to free with DMFree, and null after an error.
#pragma once

#include "vtx/types.h"

struct DCPARTCNTL {
  uint32_t words[4];
};

struct DCREPLICA {
  const void* serverDN;
  uint32_t words[3];
};
VTX_PIN_SIZE(DCREPLICA, 16);

// Any function, with none, one or two arguments, or with a result.
VTX_API int32_t DCCntlVerb(ContextHandle context, uint32_t flags, uint32_t function);
VTX_API int32_t DCCntlID(ContextHandle context, uint32_t flags, uint32_t function, uint32_t id);
VTX_API int32_t DCCntlID2(ContextHandle context, uint32_t flags, uint32_t function, uint32_t id,
                          uint32_t value);
VTX_API int32_t DCCntlIDRes(ContextHandle context, uint32_t flags, uint32_t function, uint32_t id,
                            uint32_t* result);

VTX_API int32_t DCCntlControlState(ContextHandle context, uint32_t function, uint32_t partitionID,
                                   const DCPARTCNTL* state);
VTX_API int32_t DCCntlSetControlState(ContextHandle context, uint32_t partitionID,
                                      const DCPARTCNTL* state);
VTX_API int32_t DCCntlLockPartition(ContextHandle context, uint32_t partitionID,
                                    const DCPARTCNTL* state);
VTX_API int32_t DCCntlSetReplicaState(ContextHandle context, uint32_t first, uint32_t second,
                                      uint32_t third);
VTX_API int32_t DCCntlAddSkulkAction(ContextHandle context, uint32_t first, uint32_t second,
                                     uint32_t third, uint32_t fourth, const void* dn);
VTX_API int32_t DCCntlCheckSchemaSyncList(ContextHandle context, uint32_t id, uint32_t* first,
                                          uint32_t* second, uint32_t* third);

VTX_API int32_t DCAuxSetSyncRestrictions(ContextHandle context, const uint32_t* ids);
VTX_API int32_t DCAuxGetSyncRestrictions(ContextHandle context, uint32_t** ids);
// The server sends `*count` pairs. Each list is a set of one half of them.
VTX_API int32_t DCAuxReadServerList(ContextHandle context, uint32_t* count, uint32_t** firstIDs,
                                    uint32_t** secondIDs);
VTX_API int32_t DCAuxModifyRing(ContextHandle context, uint32_t flags, uint32_t first,
                                uint32_t second, const DCREPLICA* replica);
VTX_API int32_t DCAuxGetTraceStatus(ContextHandle context, uint32_t* first, uint32_t* second);
VTX_API int32_t DCAuxReadSchemaSyncList(ContextHandle context, uint32_t flags, uint32_t id,
                                        uint32_t** ids);
