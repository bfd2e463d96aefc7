#include "comm/discovery/name_services.h"
#include "comm/transport/address_buffer.h"
#include "dsutil/memory/vector.h"
#include "dsutil/text/narrow_text.h"

namespace vtx {
namespace {

// Names and addresses are collected before the caller hears of them, so that its callback runs
// outside the sources and their locks.
class CombinedWalk {
 public:
  CombinedWalk(int32_t mode, RNRCallback callback, void* user)
      : kind_(mode == 0 ? RNR_KIND_PLAIN : RNR_KIND_OTHER_MODE), callback_(callback), user_(user) {}

  int32_t visitAll(uint32_t type) {
    names_.clear();
    lastAnswer_ = 0;
    VTX_TRY(collected(NCGetAvailableNameServicesToCB(type, "*", keepName, this)));
    for (const Owned<char[]>& name : names_) VTX_TRY(visit(type, {0, name.get()}));
    return 0;
  }

  int32_t visit(uint32_t type, const NCNAMESERVICE& service) {
    addresses_.reset();
    lastAnswer_ = 0;
    VTX_TRY(collected(NCGetNameServiceAddrsToCB(type, service.name, keepAddress, this)));
    for (const AddressView& address : ReferralAddresses{addresses_.get()}) {
      const NCADDRESS record{.type = address.type,
                             .tag = kNoCost,
                             .length = size32(address.bytes),
                             .data = const_cast<uint8_t*>(address.bytes.data())};
      lastAnswer_ = callback_(kind_, &service, &record, user_);
      if (lastAnswer_ == ERR_CALLBACK_CANCELLED) return lastAnswer_;
    }
    return 0;
  }

  // What the callback returned, if calling it was the last thing done.
  int32_t lastAnswer() const { return lastAnswer_; }

 private:
  static int32_t keepName(const NCNAMESERVICE* service, void* self) {
    auto& walk = *static_cast<CombinedWalk*>(self);
    Owned<char[]> name = copyText(service->name);
    return walk.kept(name ? walk.names_.push(std::move(name)) : allocated(name));
  }

  static int32_t keepAddress(const NCADDRESS* address, void* self) {
    auto& walk = *static_cast<CombinedWalk*>(self);
    const auto& [type, reserved, tag, length, data] = *address;
    if (AddressIsInReferral(type, length, data, walk.addresses_.get()) != 0) return 0;
    return walk.kept(AddAddressToReferral(OutPointer{walk.addresses_}, type, length, data));
  }

  // A source that has found something drops its callback's error, so it is remembered here.
  int32_t kept(int32_t result) {
    if (result != 0) keepError_ = result;
    return result;
  }
  int32_t collected(int32_t result) const { return keepError_ != 0 ? keepError_ : result; }

  int32_t kind_;
  RNRCallback callback_;
  void* user_;
  Vector<Owned<char[]>> names_;
  Owned<Referral> addresses_;
  int32_t keepError_ = 0;
  int32_t lastAnswer_ = 0;
};

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t NSGetRNRToCB(int32_t mode, uint32_t type, const char* pattern, RNRCallback callback,
                     void* user) {
  if (callback == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  const std::string_view name = textOrEmpty(pattern);
  const bool everyName = name.empty() || name == "*";

  CombinedWalk walk{mode, callback, user};
  for (uint32_t each = 0; each < NAME_SERVICE_ALL; ++each) {
    if (type != each && type != NAME_SERVICE_ALL) continue;
    VTX_TRY(everyName ? walk.visitAll(each) : walk.visit(each, {type, pattern}));
  }
  return walk.lastAnswer();
}

int32_t NCGetRNRToCB(int32_t mode, uint32_t type, const char* pattern, RNRCallback callback,
                     void* user) {
  return NSGetRNRToCB(mode, type, pattern, callback, user);
}
