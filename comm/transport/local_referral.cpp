/*
 * Holds one private copy of the local server's referral, which keepLocalReferral replaces and the
 * NC functions read. A replaced block is freed at once, so localReferral is used only under
 * referralLock, and callers get a copy or a yes or no instead of the pointer.
 */
#include "comm/transport/local_referral.h"

#include "comm/transport/protocol_list.h"
#include "dsutil/memory/owned.h"
#include "dsutil/sync/critical_section.h"
#include "dsutil/wire/referral.h"

namespace vtx {
namespace {

// Guards localReferral. No lock is taken under it.
constinit CriticalSection referralLock;
constinit Referral* localReferral = nullptr;

Owned<Referral> copyOf(const Referral* referral) {
  return copyBlock(referral, SizeOfReferral(referral));
}

void install(Owned<Referral> referral) {
  const Lock lock{referralLock};
  DMFree(std::exchange(localReferral, referral.release()));
}

bool hasEnabledAddress(const Referral* referral) {
  for (const AddressView& address : ReferralAddresses{referral}) {
    if (ProtocolSupported(address.type, nullptr)) return true;
  }
  return false;
}

}  // namespace

int32_t keepLocalReferral(const Referral* referral) {
  // The check and the copy come before install, so a failure leaves the earlier referral in place.
  if (!hasEnabledAddress(referral)) return DSMakeError(ERR_INVALID_TRANSPORT);
  Owned<Referral> copy = copyOf(referral);
  VTX_TRY(allocated(copy));
  install(std::move(copy));
  return 0;
}

int32_t startLocalReferral() { return referralLock.create("DS_ncCommonSem"); }

void stopLocalReferral() {
  // Installing null frees the referral, and takes the lock to do so; the lock must therefore still
  // exist.
  install(nullptr);
  referralLock.destroy();
}

}  // namespace vtx

using namespace vtx;

int32_t NCGetLocalServerReferral(Referral** referral) {
  *referral = nullptr;
  const Lock lock{referralLock};
  // Null with result 0 means that none is set; a failed copy also leaves null, but with an error.
  if (localReferral == nullptr) return 0;
  *referral = copyOf(localReferral).release();
  return allocated(*referral);
}

bool NCIsAddrInLocalReferral(TransportType type, uint32_t length, const void* address) {
  const Lock lock{referralLock};
  return AddressIsInReferral(type, length, address, localReferral) != 0;
}

bool NCHasReferral() {
  const Lock lock{referralLock};
  return localReferral != nullptr;
}
