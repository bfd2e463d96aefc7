#include "dclient/ops/partitions/partitions.h"

#include "dclient/core/context/properties.h"
#include "dclient/core/context/scoped.h"
#include "dclient/core/messages/request.h"
#include "dclient/core/resolve/resolve.h"
#include "dsutil/names/espec.h"
#include "dsutil/number.h"

using namespace vtx;

namespace {

// A few words, and with them a DN.
constexpr uint32_t kWordsSize = 24;
constexpr uint32_t kWithNameSize = kWordsSize + VTX_DN_SIZE;

constexpr uint32_t kCreateOrphanFlags = 0x1;
constexpr uint32_t kAbortVersion = 3;

enum class PartitionFunction : uint32_t { ReceiveAllUpdates = 1, SendAllUpdates = 2 };

int32_t sendForPartition(ContextHandle context, Verb verb, uint32_t version, uint32_t word) {
  Request request{context, verb, kWordsSize};
  request.version(version).u32(word).entryID();
  return request.send(kNoReply);
}

int32_t sendForReplica(ContextHandle context, Verb verb, uint32_t flags, const void* serverDN,
                       uint32_t type) {
  Request request{context, verb, kWithNameSize};
  request.version(0).u32(flags).entryID().u32(type).dn(serverDN);
  return request.send(kNoReply);
}

}  // namespace

int32_t DCSplitPartition(ContextHandle context, uint32_t flags) {
  return sendForPartition(context, Verb::SplitPartition, 0, flags);
}

int32_t DCJoinPartitions(ContextHandle context, uint32_t flags) {
  return sendForPartition(context, Verb::JoinPartitions, 0, flags);
}

int32_t DCAbortPartitionOperation(ContextHandle context, uint32_t flags) {
  return sendForPartition(context, Verb::AbortPartitionOperation, kAbortVersion, flags);
}

int32_t DCRepairTimeStamps(ContextHandle context, uint32_t flags) {
  return sendForPartition(context, Verb::RepairTimestamps, 0, flags);
}

int32_t DCAddReplica(ContextHandle context, uint32_t flags, const void* serverDN, uint32_t type) {
  return sendForReplica(context, Verb::AddReplica, flags, serverDN, type);
}

int32_t DCChangeReplicaType(ContextHandle context, uint32_t flags, const void* serverDN,
                            uint32_t type) {
  return sendForReplica(context, Verb::ChangeReplicaType, flags, serverDN, type);
}

int32_t DCRemoveReplica(ContextHandle context, uint32_t flags, const void* serverDN) {
  Request request{context, Verb::RemoveReplica, kWithNameSize};
  request.version(0).u32(flags).entryID().dn(serverDN);
  return request.send(kNoReply);
}

int32_t DCCreateOrphanPartition(ContextHandle context, const void* name) {
  Request request{context, Verb::CreateOrphanPartition, kWithNameSize};
  request.version(0).u32(kCreateOrphanFlags).dn(name);
  return request.send(kNoReply);
}

int32_t DCRemoveOrphanPartition(ContextHandle context) {
  Request request{context, Verb::RemoveOrphanPartition, kWordsSize};
  request.version(0).u32(0).espec(especOfEntryID(DCContextEntryID(context)));
  return request.send(kNoReply);
}

int32_t DCRequestPartitionSync(ContextHandle context, uint32_t value) {
  Request request{context, Verb::SyncPartition, kWordsSize};
  request.version(1).u32(0).u32(value).entryID();
  return request.send(kNoReply);
}

int32_t DCReceiveAllUpdates(ContextHandle context, const void* serverDN) {
  const ScopedEntry partition{context};
  VTX_TRY(DCNameToID(context, RESOLVE_ENTRY_ID, serverDN));
  Request request{context, Verb::PartitionFunction, kWordsSize};
  request.version(0)
      .u32(number(PartitionFunction::ReceiveAllUpdates))
      .u32(partition.savedID())
      .entryID();
  return request.send(kNoReply);
}

int32_t DCSendAllUpdates(ContextHandle context) {
  return sendForPartition(context, Verb::PartitionFunction, 0,
                          number(PartitionFunction::SendAllUpdates));
}
