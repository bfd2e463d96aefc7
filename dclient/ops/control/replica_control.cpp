#include "dclient/ops/control/replica_control.h"

#include "dclient/core/messages/request.h"
#include "dsutil/lists/id_list.h"
#include "dsutil/number.h"
#include "dsutil/output.h"

using namespace vtx;

namespace {

enum class Function : uint32_t {
  SetState = 9,
  SetReplicaState = 10,
  AddSkulkAction = 11,
  LockPartition = 12,
  CheckSchemaSyncList = 17,
  SetSyncRestrictions = 1001,
  GetSyncRestrictions = 1002,
  ReadServerList = 1004,
  ModifyRing = 1008,
  GetTraceStatus = 1014,
  ReadSchemaSyncList = 1027,
};

constexpr uint32_t kSmallSize = 32;
constexpr uint32_t kSkulkActionSize = 542;
constexpr uint32_t kRestrictionsSize = 400;
constexpr uint32_t kLargeSize = 64512;
constexpr uint32_t kResultRoom = 16;
constexpr uint32_t kTraceStatusRoom = 12;

class ControlRequest : public Request {
 public:
  ControlRequest(ContextHandle context, uint32_t flags, uint32_t function, size_t size = kSmallSize)
      : Request(context, Verb::Control, size) {
    version(0).u32(flags).u32(function);
  }
  ControlRequest(ContextHandle context, uint32_t flags, Function function, size_t size = kSmallSize)
      : ControlRequest(context, flags, number(function), size) {}
};

int32_t sendWords(ContextHandle context, uint32_t flags, uint32_t function,
                  std::initializer_list<uint32_t> words) {
  ControlRequest request{context, flags, function};
  for (const uint32_t word : words) request.u32(word);
  return request.send(kNoReply);
}

// The rest of a reply, which must be just these words.
int32_t readExactly(Reader reply, std::initializer_list<uint32_t*> words) {
  if (reply.remaining() != words.size() * sizeof(uint32_t))
    return DSMakeError(ERR_INVALID_RESPONSE);
  for (uint32_t* word : words) setIfWanted(word, reply.u32());
  return 0;
}

// The reply is a count of rows, each with one ID for every list.
template <size_t kLists>
int32_t fetchIDLists(ControlRequest& request, uint32_t* count,
                     const std::array<uint32_t**, kLists>& outputs) {
  for (uint32_t** output : outputs) setIfWanted(output, nullptr);
  VTX_TRY(request.send());
  Reader reply = request.reply();
  const uint32_t rows = reply.count(kLists * sizeof(uint32_t));
  VTX_TRY(reply.errorAs(ERR_INVALID_RESPONSE));

  std::array<Owned<uint32_t[]>, kLists> lists;
  for (uint32_t row = 0; row < rows; ++row) {
    for (Owned<uint32_t[]>& list : lists) VTX_TRY(AddIDToList(reply.u32(), OutPointer{list}));
  }
  setIfWanted(count, rows);
  for (size_t i = 0; i < kLists; ++i) {
    if (outputs[i] != nullptr) *outputs[i] = lists[i].release();
  }
  return 0;
}

}  // namespace

int32_t DCCntlVerb(ContextHandle context, uint32_t flags, uint32_t function) {
  return sendWords(context, flags, function, {});
}

int32_t DCCntlID(ContextHandle context, uint32_t flags, uint32_t function, uint32_t id) {
  return sendWords(context, flags, function, {id});
}

int32_t DCCntlID2(ContextHandle context, uint32_t flags, uint32_t function, uint32_t id,
                  uint32_t value) {
  return sendWords(context, flags, function, {id, value});
}

int32_t DCCntlIDRes(ContextHandle context, uint32_t flags, uint32_t function, uint32_t id,
                    uint32_t* result) {
  ControlRequest request{context, flags, function};
  request.u32(id);
  VTX_TRY(request.send(kResultRoom));
  Reader reply = request.reply();
  setIfWanted(result, reply.u32());
  return reply.errorAs(ERR_INVALID_RESPONSE);
}

int32_t DCCntlControlState(ContextHandle context, uint32_t function, uint32_t partitionID,
                           const DCPARTCNTL* state) {
  if (state == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  ControlRequest request{context, 0, function};
  request.u32(partitionID).value(state->words);
  return request.send(kNoReply);
}

int32_t DCCntlSetControlState(ContextHandle context, uint32_t partitionID,
                              const DCPARTCNTL* state) {
  return DCCntlControlState(context, number(Function::SetState), partitionID, state);
}

int32_t DCCntlLockPartition(ContextHandle context, uint32_t partitionID, const DCPARTCNTL* state) {
  return DCCntlControlState(context, number(Function::LockPartition), partitionID, state);
}

int32_t DCCntlSetReplicaState(ContextHandle context, uint32_t first, uint32_t second,
                              uint32_t third) {
  return sendWords(context, 0, number(Function::SetReplicaState), {first, second, third});
}

int32_t DCCntlAddSkulkAction(ContextHandle context, uint32_t first, uint32_t second, uint32_t third,
                             uint32_t fourth, const void* dn) {
  ControlRequest request{context, 0, Function::AddSkulkAction, kSkulkActionSize};
  request.u32(first).u32(second).u32(third).u32(fourth).dn(dn);
  return request.send(kNoReply);
}

int32_t DCCntlCheckSchemaSyncList(ContextHandle context, uint32_t id, uint32_t* first,
                                  uint32_t* second, uint32_t* third) {
  ControlRequest request{context, 0, Function::CheckSchemaSyncList};
  request.u32(id);
  VTX_TRY(request.send());
  Reader reply = request.reply();
  return reply.u32() == id ? readExactly(reply, {first, second, third})
                           : DSMakeError(ERR_INVALID_RESPONSE);
}

int32_t DCAuxSetSyncRestrictions(ContextHandle context, const uint32_t* ids) {
  const std::span list{ids, static_cast<size_t>(IDListLength(ids))};
  ControlRequest request{context, 0, Function::SetSyncRestrictions, kSmallSize + list.size_bytes()};
  request.array(list);
  return request.send(kNoReply);
}

int32_t DCAuxGetSyncRestrictions(ContextHandle context, uint32_t** ids) {
  ControlRequest request{context, 0, Function::GetSyncRestrictions, kRestrictionsSize};
  return fetchIDLists(request, nullptr, std::array{ids});
}

int32_t DCAuxReadServerList(ContextHandle context, uint32_t* count, uint32_t** firstIDs,
                            uint32_t** secondIDs) {
  ControlRequest request{context, 0, Function::ReadServerList, kLargeSize};
  return fetchIDLists(request, count, std::array{firstIDs, secondIDs});
}

int32_t DCAuxModifyRing(ContextHandle context, uint32_t flags, uint32_t first, uint32_t second,
                        const DCREPLICA* replica) {
  if (replica == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  ControlRequest request{context, flags, Function::ModifyRing, kLargeSize};
  request.u32(first).u32(second).sized(
      [&] { request.dn(replica->serverDN).align().value(replica->words); });
  return request.send(kNoReply);
}

int32_t DCAuxGetTraceStatus(ContextHandle context, uint32_t* first, uint32_t* second) {
  ControlRequest request{context, 0, Function::GetTraceStatus};
  VTX_TRY(request.send(kTraceStatusRoom));
  return readExactly(request.reply(), {first, second});
}

int32_t DCAuxReadSchemaSyncList(ContextHandle context, uint32_t flags, uint32_t id,
                                uint32_t** ids) {
  ControlRequest request{context, flags, Function::ReadSchemaSyncList, kLargeSize};
  request.u32(id);
  return fetchIDLists(request, nullptr, std::array{ids});
}
