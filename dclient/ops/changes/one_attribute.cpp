#include "dclient/ops/changes/one_attribute.h"

#include "dclient/core/messages/request.h"
#include "dclient/ops/entries/attribute_values.h"
#include "dsutil/wire/referral.h"

using namespace vtx;

namespace {

// Each has room for any attribute name.
constexpr uint32_t kRemoveSize = 92;
constexpr uint32_t kOneNameSize = 616;
constexpr uint32_t kReplaceSize = 180;

class Modification : public Request {
 public:
  Modification(ContextHandle context, const void* attribute, uint32_t changeCount, size_t size)
      : Request(context, Verb::ModifyEntry, size), attribute_(attribute) {
    version(0).u32(0).entryID().u32(changeCount);
  }

  MessageWriter& change(uint32_t type) { return u32(type).schemaName(attribute_).align(); }

  // Two changes, after which the attribute has just the `count` values that follow.
  MessageWriter& replaceWith(uint32_t count) {
    change(CHANGE_CLEAR_ATTRIBUTE);
    return change(CHANGE_OVERWRITE_VALUE).u32(count);
  }

 private:
  const void* attribute_;
};

int32_t changeMember(ContextHandle context, uint32_t type, const void* attribute, const void* dn) {
  Modification request{context, attribute, 1, kOneNameSize};
  request.change(type).u32(1).dn(dn);
  return request.send(kNoReply);
}

}  // namespace

int32_t DCRemoveAttribute(ContextHandle context, const void* attribute) {
  Modification request{context, attribute, 1, kRemoveSize};
  request.change(CHANGE_REMOVE_ATTRIBUTE);
  return request.send(kNoReply);
}

int32_t DCAddMember(ContextHandle context, const void* attribute, const void* dn) {
  return changeMember(context, CHANGE_ADD_VALUE, attribute, dn);
}

int32_t DCDeleteMember(ContextHandle context, const void* attribute, const void* dn) {
  return changeMember(context, CHANGE_REMOVE_VALUE, attribute, dn);
}

int32_t DCModifyWRQServerVersion(ContextHandle context, const void* attribute,
                                 const void* version) {
  Modification request{context, attribute, 1, kOneNameSize};
  request.change(CHANGE_OVERWRITE_VALUE).u32(1).callerString(version);
  return request.send(kNoReply);
}

int32_t DCSetWRQServerState(ContextHandle context, const void* attribute, uint32_t state) {
  uint32_t stored = 0;
  if (DCGetWRQServerState(context, attribute, &stored) == 0 && stored == state) return 0;

  Modification request{context, attribute, 2, kReplaceSize};
  request.replaceWith(1).u32(sizeof state).u32(state);
  return request.send(kNoReply);
}

int32_t DCSetNetworkAddresses(ContextHandle context, const void* attribute,
                              const Referral* addresses) {
  const ReferralAddresses list{addresses};
  Modification request{context, attribute, 2,
                       kReplaceSize + SizeOfReferral(addresses) + list.count() * sizeof(uint32_t)};
  request.replaceWith(list.count());
  for (const AddressView& address : list) {
    request.align().sized([&] { request.u32(address.type).data(address.bytes); });
  }
  return request.send(kNoReply);
}
