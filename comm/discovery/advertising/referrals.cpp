#include "comm/discovery/advertising/referrals.h"

#include "comm/transport/address_types.h"
#include "dsutil/net/port_ip.h"
#include "dsutil/text/transcode.h"
#include "dsutil/text/unicode_string.h"

namespace vtx {
namespace {

constexpr std::u16string_view kLdapScheme = u"ldap://";
constexpr uint32_t kMaxUtf8NameLength = 768;
constexpr size_t kMaxAddressLength = sizeof(SLPSocketAddress) - sizeof(sa_family_t);

int32_t readUrl(ByteView address, std::span<char16_t> url) {
  if (address.empty()) return DSMakeError(ERR_INVALID_REQUEST);
  Reader reader{address};
  const WireString text = reader.text(address.size());
  return reader.check(text.copyTo(url)).error();
}

SLPSocketAddress socketAddressOf(const AddressView& address) {
  // AF_UNSPEC keeps all the bytes of an IPX address.
  OVP_AddrBuf_t buffer{};
  buffer.any.sa_family = AddrTypeToAF(address.type);
  PortIPbufToOVPAddr(buffer.any.sa_family, size32(address.bytes), address.bytes.data(), &buffer);
  return load<SLPSocketAddress>(&buffer);
}

}  // namespace

int32_t filterReferral(const Referral* referral, Owned<Referral>& filtered) {
  filtered.reset();
  if (referral == nullptr) return 0;

  Owned<Referral> copy{reinterpret_cast<Referral*>(makeOwned<uint32_t>(0u).release())};
  VTX_TRY(allocated(copy));
  for (const auto& [type, bytes] : ReferralAddresses{referral}) {
    if (GetAddrSize(type) != 0)
      VTX_TRY(AddAddressToReferral(OutPointer{copy}, type, size32(bytes), bytes.data()));
  }
  filtered = std::move(copy);
  return 0;
}

}  // namespace vtx

using namespace vtx;

Referral* SAPFilterReferral(const Referral* referral) {
  Owned<Referral> filtered;
  return filterReferral(referral, filtered) == 0 ? filtered.release() : nullptr;
}

int32_t GetLDAPHostName(const Referral* referral, char16_t* name) {
  for (const AddressView& address : ReferralAddresses{referral}) {
    if (address.type != TRANSPORT_URL) continue;
    std::array<char16_t, kMaxUrlAddressUnits> url;
    VTX_TRY(readUrl(address.bytes, url));
    if (DSuninicmp(url.data(), kLdapScheme.data(), size32(kLdapScheme)) != 0) continue;

    if (name != nullptr) DSunicat(DSunicpy(name, &url[kLdapScheme.size()]), u".");
    return 0;
  }
  return DSMakeError(ERR_INVALID_TRANSPORT);
}

int32_t AddressFromReferral(const Referral* referral, TransportType type, uint32_t* length,
                            void* address) {
  for (const AddressView& candidate : ReferralAddresses{referral}) {
    if (candidate.type != type) continue;
    if (candidate.bytes.size() > *length) return DSMakeError(ERR_INSUFFICIENT_BUFFER);
    *length = size32(candidate.bytes);
    copyBytes(address, candidate.bytes);
    return 0;
  }
  return DSMakeError(ERR_NO_SUCH_ENTRY);
}

int32_t RNRAdvertiseThruSLP(ServiceKind kind, bool registering, const Referral* referral,
                            const char16_t* name) {
  if (ReferralAddresses{referral}.count() == 0 || textView(name).empty()) return 0;

  // The conversion leaves out the terminator of a name that it cuts.
  std::array<char, kMaxUtf8NameLength + 1> utf8;
  utf8.fill('?');
  const int32_t length = unis2utfs(utf8.data(), name, size32(utf8));
  if (length < 0) return DSMakeError(ERR_NO_CHARACTER_MAPPING);
  if (std::find(utf8.begin(), utf8.end(), '\0') == utf8.end())
    return DSMakeError(ERR_INSUFFICIENT_BUFFER);

  Vector<TransportType> types;
  Vector<SLPSocketAddress> addresses;
  for (const AddressView& address : ReferralAddresses{referral}) {
    if (address.bytes.size() > kMaxAddressLength) continue;
    VTX_TRY(types.push(address.type));
    VTX_TRY(addresses.push(socketAddressOf(address)));
  }
  return AdvertiseThruSLP(registering, static_cast<int32_t>(types.size()), kind, utf8.data(),
                          types.data(), addresses.data());
}
