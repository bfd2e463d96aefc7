// What replies say. A message is untrusted and comes without its length field. A record that does
// not decode is ERR_INVALID_REQUEST; what was found before it stays in the results.
#pragma once

#include "comm/discovery/dns/address.h"
#include "comm/discovery/dns/message.h"
#include "dsutil/memory/vector.h"

namespace vtx {

// Appends the addresses that the answers give for the host.
[[nodiscard]] int32_t extractHostAddresses(ByteView message, std::string_view host,
                                           Vector<IAddress>& addresses);

// A host that offers a service, or that serves the names of a domain.
struct ServiceTarget {
  uint16_t priority = 0;
  uint16_t weight = 0;
  uint16_t port = 0;
  DnsName host{};
  bool hasAddress = false;

  void describe(IAddress& address) const {
    address.priority = priority;
    address.weight = weight;
    address.port = port;
  }
};

// Appends the targets that the answers and authorities name, each host once, and those of their
// addresses that the reply brings along. `type` is DNS_TYPE_SRV for the service records of `name`,
// or DNS_TYPE_NS for the name-server records of the domain `name` and of those below it, which
// give neither rank nor port.
[[nodiscard]] int32_t extractTargetAddresses(ByteView message, uint16_t type, std::string_view name,
                                             Vector<ServiceTarget>& targets,
                                             Vector<IAddress>& addresses);

// Appends the names that a reverse name points to, up to the first that `*names` holds already.
[[nodiscard]] int32_t extractHostNames(ByteView message, std::string_view reverseName,
                                       Referral** names);

}  // namespace vtx
