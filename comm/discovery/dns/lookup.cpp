#include "comm/discovery/dns/lookup.h"

#include "comm/discovery/dns/answers.h"
#include "comm/discovery/dns/request.h"
#include "dsutil/bits.h"
#include "dsutil/format/format.h"
#include "dsutil/memory/buffer.h"
#include "dsutil/output.h"
#include "dsutil/text/narrow_text.h"

namespace vtx {
namespace {

constexpr uint32_t kRequestFlags = DNS_REQUEST_UDP | DNS_REQUEST_TCP | DNS_REQUEST_RECURSE;
constexpr uint32_t kReplySizeStep = 4096;
constexpr uint32_t kLargestReply = kDnsLengthSize + UINT16_MAX;

constexpr std::string_view kDirectoryService = "krtl";
constexpr std::string_view kDirectoryHostPrefix = "vtx.";
constexpr uint32_t kFewestLabels = 2;

int32_t ask(IAddress* path, const char* name, uint16_t type, Buffer& reply) {
  for (uint32_t size = kReplySizeStep;; size += kReplySizeStep) {
    VTX_TRY(reply.allocate(size));
    const int32_t result = DNSPathRequest(kRequestFlags, path, name, type, DNS_CLASS_INTERNET, size,
                                          reply.data(), nullptr);
    if (result != ERR_INSUFFICIENT_BUFFER || size >= kLargestReply) return result;
  }
}

constexpr bool isDomainCharacter(char character) {
  const char lower = asciiLower(character);
  return (lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9') || lower == '-' ||
         lower == '.';
}

// The trailing components of a directory name that can be labels of a domain.
std::string_view domainPart(std::string_view name) {
  const auto stray = std::find_if_not(name.rbegin(), name.rend(), isDomainCharacter);
  if (stray == name.rend()) return name;
  std::string_view rest{stray.base(), name.end()};
  takeField(rest, ".");
  return rest;
}

uint32_t countLabels(std::string_view domain) {
  uint32_t labels = 0;
  for (; !domain.empty(); takeField(domain, ".")) ++labels;
  return labels;
}

DnsName reverseName(uint16_t type, const uint8_t* address) {
  DnsName name;
  if (type == DNS_TYPE_A) {
    DSsprintf(size32(name), name.data(), "%d.%d.%d.%d.in-addr.arpa.", address[3], address[2],
              address[1], address[0]);
    return name;
  }
  std::span<char> rest{name};
  for (size_t left = kIPv6Length; left > 0; --left) {
    const uint8_t byte = address[left - 1];
    rest = rest.subspan(DSsprintf(size32(rest), rest.data(), "%x.%x.", byte % 16, byte / 16));
  }
  joinText(rest, {"ip6.arpa."});
  return name;
}

int32_t addHostNames(IAddress* path, const DnsName& name, Referral** names) {
  Buffer reply;
  VTX_TRY(ask(path, name.data(), DNS_TYPE_ANY, reply));
  return extractHostNames(dnsMessageIn(reply.data()), name.data(), names);
}

// The body of an exported lookup.
template <class Find>
int32_t lookUpInto(IAddress* path, uint32_t room, uint32_t* count, IAddress* addresses, Find find) {
  AddressLookup lookup{path, room};
  const int32_t result = find(lookup);
  *count = size32(lookup.addresses());
  std::copy_n(lookup.addresses().begin(), std::min(*count, room), addresses);
  return result;
}

}  // namespace

int32_t AddressLookup::host(const char* name) {
  Buffer reply;
  VTX_TRY(ask(path_, name, DNS_TYPE_ANY, reply));
  const size_t before = addresses_.size();
  const int32_t result = extractHostAddresses(dnsMessageIn(reply.data()), name, addresses_);
  if (result != 0) addresses_.truncate(before);
  return result;
}

int32_t AddressLookup::service(std::string_view service, std::string_view protocol,
                               std::string_view domain) {
  DnsName name;
  if (!joinText(name, {"_", service, "._", protocol, "."}))
    return DSMakeError(ERR_INVALID_PARAMETER);
  if (domain.size() > 1 && !joinText(name, {name.data(), domain}))
    return DSMakeError(ERR_ILLEGAL_DS_NAME);

  const size_t before = addresses_.size();
  const int32_t result = addTargets(name.data(), DNS_TYPE_SRV);
  for (IAddress& address : addedSince(before)) {
    address.flags |= bitsIf(sameIgnoringCase(protocol, "tcp"), IADDRESS_TCP) |
                     bitsIf(sameIgnoringCase(protocol, "udp"), IADDRESS_UDP);
  }
  return result;
}

int32_t AddressLookup::nameServers(const char* domain) { return addTargets(domain, DNS_TYPE_NS); }

int32_t AddressLookup::addTargets(const char* name, uint16_t type) {
  const size_t before = addresses_.size();
  const int32_t result = findTargets(name, type);
  if (result != 0) addresses_.truncate(before);
  return result;
}

// A target that cannot be looked up does not hide the others.
int32_t AddressLookup::findTargets(const char* name, uint16_t type) {
  Buffer reply;
  VTX_TRY(ask(path_, name, type, reply));
  VTX_TRY(DNSToVTXError(static_cast<uint8_t>(dnsHeaderIn(reply.data()).replyCode())));

  const size_t before = addresses_.size();
  Vector<ServiceTarget> targets;
  VTX_TRY(extractTargetAddresses(dnsMessageIn(reply.data()), type, name, targets, addresses_));

  int32_t result = 0;
  for (const ServiceTarget& target : targets) {
    const size_t known = addresses_.size();
    if (target.hasAddress || known >= enough_) continue;
    result = host(target.host.data());
    if (result == ERR_INSUFFICIENT_MEMORY) return result;
    for (IAddress& address : addedSince(known)) target.describe(address);
  }
  return addresses_.size() > before ? 0 : result;
}

int32_t AddressLookup::serversOfDomain(std::string_view domain) {
  service(kDirectoryService, "tcp", domain);
  const int32_t result = service(kDirectoryService, "udp", domain);
  if (found()) return 0;
  DnsName name;
  return joinText(name, {kDirectoryHostPrefix, domain}) ? host(name.data()) : result;
}

int32_t AddressLookup::directoryServers(const char* name, uint32_t* level) {
  setIfWanted(level, kFewestLabels);
  std::string_view domain = domainPart(name);
  int32_t result = 0;
  for (uint32_t labels = countLabels(domain); labels >= kFewestLabels && !found(); --labels) {
    result = serversOfDomain(domain);
    if (found()) setIfWanted(level, labels);
    takeField(domain, ".");
  }
  return result;
}

}  // namespace vtx

using namespace vtx;

int32_t DNSGetAddressesOfHost(IAddress* path, const char* host, uint32_t room, uint32_t* count,
                              IAddress* addresses) {
  return lookUpInto(path, room, count, addresses,
                    [&](AddressLookup& lookup) { return lookup.host(host); });
}

int32_t DNSGetAddressesOfService(IAddress* path, const char* service, const char* protocol,
                                 const char* domain, uint32_t room, uint32_t* count,
                                 IAddress* addresses) {
  return lookUpInto(path, room, count, addresses, [&](AddressLookup& lookup) {
    return lookup.service(service, protocol, domain);
  });
}

int32_t DNSGetVTXAddresses(IAddress* path, const char* name, uint32_t room, uint32_t* count,
                           IAddress* addresses, uint32_t* level) {
  return lookUpInto(path, room, count, addresses,
                    [&](AddressLookup& lookup) { return lookup.directoryServers(name, level); });
}

int32_t DNSGetHostName(IAddress* path, uint16_t type, const uint8_t* address, uint32_t* count,
                       Referral** names) {
  const uint32_t before = ReferralAddresses{*names}.count();
  const int32_t result = addHostNames(path, reverseName(type, address), names);
  if (result != 0) DMFree(std::exchange(*names, nullptr));
  setIfWanted(count, result == 0 ? ReferralAddresses{*names}.count() - before : 0);
  return result;
}
