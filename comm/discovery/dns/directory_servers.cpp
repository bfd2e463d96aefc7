#include "comm/discovery/dns/directory_servers.h"

#include "comm/discovery/dns/host_settings.h"
#include "comm/discovery/dns/lookup.h"
#include "comm/discovery/dns/message.h"
#include "comm/discovery/patterns.h"
#include "comm/transport/address_buffer.h"
#include "dsutil/bits.h"
#include "dsutil/text/narrow_text.h"
#include "dsutil/trace/trace.h"

namespace vtx {
namespace {

constexpr size_t kEnoughAddresses = 40;
constexpr size_t kMaxQualifiedLength = 254;

class ServerSearch {
 public:
  explicit ServerSearch(std::string_view name) { joinText(name_, {name}); }

  std::span<const IAddress> run(bool tryHostDomain) {
    if (hasServer(path_)) {
      result_ = lookup_.directoryServers(DomainName(name_.data()));
      if (!lookup_.found() && tryHostDomain) searchHostDomains();
    }
    trace(TAG_RSLV, "Got %u addresses for %s from DNS, %e", size32(lookup_.addresses()),
          DomainName(name_.data()), result_);
    return lookup_.addresses();
  }

 private:
  void searchHostDomains() {
    Owned<Referral> domains;
    TreeNameText tree;
    if (DNSGetDefaultHostDomain(OutPointer{domains}) != 0) return;
    if (NCExtractTree(name_.data(), tree.data()) != 0) return;

    for (const AddressView& entry : ReferralAddresses{domains.get()}) {
      const std::string_view domain{reinterpret_cast<const char*>(entry.bytes.data()),
                                    entry.bytes.size()};
      std::array<char, kMaxQualifiedLength + 1> qualified;
      if (!joinText(qualified, {tree.data(), ".", domain, domain.ends_with('.') ? "" : "."}))
        continue;
      joinText(name_, {qualified.data()});
      result_ = lookup_.directoryServers(name_.data());
      if (lookup_.found()) return;
    }
  }

  std::array<char, kMaxServiceNameLength + 1> name_;  // the last one asked
  DnsPath path_ = defaultDnsPath();
  AddressLookup lookup_{path_.data(), kEnoughAddresses};
  int32_t result_ = 0;
};

int32_t deliver(const IAddress& address, AddressCallback callback, void* user) {
  const bool unspecified = !hasAny(address.flags, IADDRESS_TCP | IADDRESS_UDP);
  for (const uint32_t protocol : {IADDRESS_TCP, IADDRESS_UDP}) {
    if (!unspecified && !hasAny(address.flags, protocol)) continue;
    Endpoint endpoint{address, protocol, VTX_DEFAULT_PORT};
    const NCADDRESS record{.type = endpoint.type(),
                           .tag = kNoCost,
                           .length = endpoint.length(),
                           .data = endpoint.data()};
    VTX_TRY(callback(&record, user));
  }
  return 0;
}

}  // namespace

int32_t dnsDirectoryServersToCB(std::string_view name, bool tryHostDomain, AddressCallback callback,
                                void* user) {
  if (name.size() > kMaxServiceNameLength) return 0;
  ServerSearch search{name};
  for (const IAddress& address : search.run(tryHostDomain))
    VTX_TRY(deliver(address, callback, user));
  return 0;
}

}  // namespace vtx
