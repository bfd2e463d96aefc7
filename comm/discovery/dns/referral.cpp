#include "comm/discovery/dns/referral.h"

#include <charconv>

#include "comm/discovery/dns/host_settings.h"
#include "comm/discovery/dns/lookup.h"
#include "comm/discovery/dns/message.h"
#include "comm/transport/address_types.h"
#include "dsutil/text/code_page.h"
#include "dsutil/text/narrow_text.h"

namespace vtx {
namespace {

constexpr uint32_t kMaxWireUrlSize = 1020;
constexpr size_t kMaxSchemePartLength = 254;
constexpr std::string_view kDefaultService = "wrq";
// Ends the lookups for a service that names targets without end.
constexpr size_t kEnoughAddresses = 1000;

constexpr Conversion kUrlConversion{
    .codePage = kDefaultCodePage, .country = kDefaultCountry, .noMap = "~", .escape = u'^'};

struct DNSUrlRef {
  std::string_view service;
  std::string_view protocol;
  DnsName host{};
  uint16_t port = VTX_DEFAULT_PORT;
};

int32_t parseUrl(std::string_view text, DNSUrlRef& url) {
  std::string_view host = takeField(text, ":");
  if (text.starts_with("//")) {
    const std::string_view scheme = host;
    url.service = scheme.substr(0, scheme.rfind('.'));
    url.protocol = scheme.substr(std::min(url.service.size() + 1, scheme.size()));
    text.remove_prefix(2);
    host = takeField(text, ":");
  }
  const std::errc portError = std::from_chars(text.begin(), text.end(), url.port).ec;
  if (url.port == 0) url.port = VTX_DEFAULT_PORT;

  const bool fits = std::max(url.service.size(), url.protocol.size()) <= kMaxSchemePartLength &&
                    joinText(url.host, {host, host.ends_with('.') ? "" : "."}) &&
                    portError != std::errc::result_out_of_range;
  return fits ? 0 : DSMakeError(ERR_ILLEGAL_DS_NAME);
}

int32_t lookUp(const DNSUrlRef& url, AddressLookup& lookup) {
  const std::string_view service = url.service.empty() ? kDefaultService : url.service;
  const int32_t result = lookup.service(service, url.protocol, url.host.data());
  if (lookup.found() || result == ERR_INSUFFICIENT_MEMORY) return result;
  return lookup.host(url.host.data());
}

// The IP address within a transport address; empty when it has none.
ByteView hostOf(const AddressView& address) {
  if (address.type == TRANSPORT_IP && address.bytes.size() == ADDRESS_SIZE_IP) return address.bytes;
  if (AddrTypeToAF(address.type) == AF_UNSPEC || address.bytes.size() != GetAddrSize(address.type))
    return {};
  return address.bytes.subspan(sizeof(IAddress::port));
}

// Whether no earlier address of the referral is on the same host.
bool isFirstOnHost(const Referral* referral, ByteView host) {
  for (const AddressView& address : ReferralAddresses{referral}) {
    if (const ByteView other = hostOf(address); sameBytes(other, host))
      return other.data() == host.data();
  }
  return true;
}

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t DNSRefToVTXReferral(const char* url, Referral** referral) {
  *referral = nullptr;
  DNSUrlRef parsed;
  VTX_TRY(parseUrl(url, parsed));
  DnsPath path = defaultDnsPath();
  if (!hasServer(path)) return 0;

  AddressLookup lookup{path.data(), kEnoughAddresses};
  VTX_TRY(lookUp(parsed, lookup));
  Owned<Referral> result;
  for (const IAddress& address : lookup.addresses()) {
    const uint32_t protocol = address.flags == IADDRESS_UDP ? IADDRESS_UDP : IADDRESS_TCP;
    Endpoint endpoint{address, protocol, parsed.port};
    VTX_TRY(AddAddressToReferral(OutPointer{result}, endpoint.type(), endpoint.length(),
                                 endpoint.data()));
  }
  *referral = result.release();
  return 0;
}

int32_t DNSNetRefToVTXReferral(uint32_t length, const void* address, Referral** referral) {
  *referral = nullptr;
  Reader reader{address, length};
  const WireString wireUrl = reader.text(length);
  if (length == 0 || !reader.ok()) return DSMakeError(ERR_INVALID_REQUEST);
  if (length > kMaxWireUrlSize) return DSMakeError(ERR_INSUFFICIENT_BUFFER);

  // A URL that is cut to fit here still has a part that is too long.
  std::array<char, kMaxWireUrlSize> url;
  VTX_TRY(toLocal(kUrlConversion, wireUrl, url));
  return DNSRefToVTXReferral(url.data(), referral);
}

int32_t VTXReferralToDNSHostNames(const Referral* referral, Referral** names) {
  *names = nullptr;
  if (referral == nullptr) return DSMakeError(ERR_ALL_REFERRALS_FAILED);
  DnsPath path = defaultDnsPath();
  for (const AddressView& address : ReferralAddresses{referral}) {
    const ByteView host = hostOf(address);
    if (host.empty() || !isFirstOnHost(referral, host)) continue;
    const uint16_t type = host.size() == kIPv4Length ? DNS_TYPE_A : DNS_TYPE_AAAA;
    VTX_TRY(DNSGetHostName(path.data(), type, host.data(), nullptr, names));
  }
  return 0;
}
