#include "dclient/ops/changes/whole_entry.h"

#include "dclient/core/context/properties.h"
#include "dclient/core/messages/request.h"

using namespace vtx;

namespace {

constexpr uint32_t kShortSize = 32;  // for a request of numbers alone
constexpr uint32_t kRenameSize = 278;
constexpr uint32_t kMutateSize = 82;

// The version of a removal says how much it takes.
constexpr uint32_t kEntryAlone = 0;
constexpr uint32_t kWithSubtree = 2;

constexpr FlagMapping kResendFlags[] = {{CTX_ENTRY_OPTION, 0x2}};

int32_t removeEntry(ContextHandle context, uint32_t version) {
  Request request{context, Verb::RemoveEntry, kShortSize};
  request.version(version).entryID();
  return request.send(kNoReply);
}

}  // namespace

int32_t DCModifyRDN(ContextHandle context, const void* rdn, uint32_t deleteOld) {
  Request request{context, Verb::ModifyRDN, kRenameSize};
  request.version(0).entryID().boolean(deleteOld != 0).align().rdn(rdn);
  return request.send(kNoReply);
}

int32_t DCRemoveEntry(ContextHandle context) { return removeEntry(context, kEntryAlone); }

int32_t DCRemoveSubtree(ContextHandle context) { return removeEntry(context, kWithSubtree); }

int32_t DCMutateEntry(ContextHandle context, uint32_t option, const void* className) {
  Request request{context, Verb::MutateEntry, kMutateSize};
  request.version(0).u32(option != 0 ? 1 : 0).entryID().schemaName(className);
  return request.send(kNoReply);
}

int32_t DCResendEntry(ContextHandle context) {
  Request request{context, Verb::ResendEntry, kShortSize};
  request.version(0).u32(mapFlags(DCContextFlags(context), kResendFlags)).entryID();
  return request.send(kNoReply);
}

int32_t DCMergeEntries(ContextHandle context, const TIMESTAMP* timeStamp, uint32_t number) {
  Request request{context, Verb::MergeEntries, kShortSize};
  if (timeStamp != nullptr) {
    request.version(1).u32(0).entryID().timeStamp(*timeStamp);
  } else {
    request.version(0).u32(0).entryID().u32(number);
  }
  return request.send(kNoReply);
}

int32_t DCSetReplicaPointer(ContextHandle context, uint32_t first, uint32_t second,
                            const Referral* referral, uint32_t third) {
  Request request{context, Verb::LinkReplica, kShortSize + SizeOfReferral(referral)};
  request.version(1).u32(0).entryID().u32(first).u32(second).u32(third).referral(referral);
  const int32_t result = request.send(kNoReply);
  return result == ERR_INSUFFICIENT_BUFFER ? DSMakeError(ERR_FATAL) : result;
}
