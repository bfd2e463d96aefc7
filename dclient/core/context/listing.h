// Looking at all contexts, for diagnosis. Records are not locked, so the threads that own them
// must hold still meanwhile.
#pragma once

#include "vtx/module.h"
#include "vtx/types.h"

struct DContext;

// One slot of the table, valid during the callback. A free one has no module.
struct OutboundContextInfo {
  uint32_t slot;
  IdentityHandle identity;
  ConnHandle connection;
  int32_t connectionNumber;  // the server's, or -1
  int32_t taskNumber;        // likewise
  OVP_ModHandle_t* module;
  uint32_t creationTime;
  uint32_t serverBuild;
  uint32_t streamHandle;
  uint32_t streamKind;
  uint32_t iterationHandle;
  uint32_t iterationVerb;
  uint32_t flags[3];
  const char16_t* treeName;
  const char* name;
  DContext* record;
};
VTX_PIN_SIZE(OutboundContextInfo, 72);

using ContextCallback = int32_t (*)(OutboundContextInfo* info, void* user);

// Calls back for each slot from that of `start` (-1: the first) until a result is not 0, and
// returns that. It holds the table lock for `batch` slots at a time (0: five).
VTX_API int32_t DCContextTableToCB(ContextHandle start, ContextCallback callback, void* user,
                                   int32_t batch);

// Writes the table to the trace.
VTX_API int32_t DCDisplayContextTable(int32_t showMemory);
