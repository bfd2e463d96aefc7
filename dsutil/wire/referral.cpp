#include "dsutil/wire/referral.h"

#include <algorithm>

#include "dsutil/memory/buffer.h"
#include "dsutil/output.h"
#include "dsutil/wire/writer.h"

namespace vtx {
namespace {

// The type and the length that come before an address's bytes.
constexpr size_t kAddressHeaderSize = 2 * sizeof(uint32_t);
// Each address starts at a multiple of this from the referral's start.
constexpr size_t kAddressAlignment = sizeof(uint32_t);

AddressView readAddress(Reader& referral) {
  const TransportType type = referral.align(kAddressAlignment).u32();
  return {type, referral.data()};
}

bool holds(const Referral* referral, const AddressView& wanted) {
  for (const AddressView& address : ReferralAddresses{referral}) {
    if (address == wanted) return true;
  }
  return false;
}

}  // namespace

const Referral* Reader::referral() {
  Reader walk = rebased();
  for (uint32_t left = walk.count(kAddressHeaderSize); left > 0 && walk.ok(); --left)
    readAddress(walk);
  const ByteView whole = check(walk.error()).bytes(walk.offset());
  return ok() ? reinterpret_cast<const Referral*>(whole.data()) : nullptr;
}

ReferralAddresses::Iterator::Iterator(const Referral* referral) {
  if (referral != nullptr) {
    reader_ = trustingReader(referral);
    left_ = reader_.u32();
  }
  ++*this;
}

ReferralAddresses::Iterator& ReferralAddresses::Iterator::operator++() {
  done_ = left_ == 0;
  if (!done_) {
    --left_;
    current_ = readAddress(reader_);
  }
  return *this;
}

}  // namespace vtx

using namespace vtx;

uint32_t SizeOfReferral(const Referral* referral) {
  if (referral == nullptr) return 0;
  Reader reader = trustingReader(referral);
  reader.referral();
  return static_cast<uint32_t>(reader.offset());
}

int32_t AddAddressToReferral(Referral** referral, TransportType type, uint32_t length,
                             const void* address) {
  const size_t oldSize = std::max<size_t>(SizeOfReferral(*referral), sizeof(uint32_t));
  Buffer grown;
  VTX_TRY(grown.allocate(uint64_t{length} + paddingTo(kAddressAlignment, length) +
                         kAddressHeaderSize + alignUp(oldSize, kAddressAlignment)));

  Writer{grown}
      .referral(*referral)
      .align(kAddressAlignment)
      .u32(type)
      .data(byteView(address, length))
      .align(kAddressAlignment);
  store(grown.data(), ReferralAddresses{*referral}.count() + 1);
  DMFree(std::exchange(*referral, reinterpret_cast<Referral*>(grown.release())));
  return 0;
}

int32_t AddReferralToReferral(Referral** referral, const Referral* other) {
  for (const AddressView& address : ReferralAddresses{other}) {
    if (holds(*referral, address)) continue;
    VTX_TRY(
        AddAddressToReferral(referral, address.type, size32(address.bytes), address.bytes.data()));
  }
  return 0;
}

int32_t WGetAddressFromReferral(const Referral* referral, uint32_t typeCount,
                                const TransportType* types, TransportType* type, uint32_t* length,
                                const uint8_t** address) {
  for (const AddressView& candidate : ReferralAddresses{referral}) {
    if (std::find(types, types + typeCount, candidate.type) == types + typeCount) continue;
    setIfWanted(type, candidate.type);
    setIfWanted(length, size32(candidate.bytes));
    setIfWanted(address, candidate.bytes.data());
    return 0;
  }
  return DSMakeError(ERR_INVALID_TRANSPORT);
}

int32_t AddressIsInReferral(TransportType type, uint32_t length, const void* address,
                            const Referral* referral) {
  return address != nullptr && holds(referral, {type, byteView(address, length)});
}

int32_t SameReferral(const Referral* first, const Referral* second) {
  if (ReferralAddresses{first}.count() != ReferralAddresses{second}.count()) return 0;
  for (const AddressView& address : ReferralAddresses{first}) {
    if (!holds(second, address)) return 0;
  }
  return 1;
}
