// The host's name server and domain. /etc/resolv.conf is read anew by every call.
#pragma once

#include <array>

#include "comm/discovery/dns/address.h"

// A host that gives this a length, before any lookup, replaces the name server of the file.
VTX_API IAddress DNSDefaultAddress;

// A path of the one name server, or an empty one. ERR_INSUFFICIENT_BUFFER when there is room for
// fewer than 2 entries. `count` may be null.
VTX_API int32_t DNSGetDefaultNSAddrPath(uint32_t room, IAddress* path, uint32_t* count);

// The domain as a TRANSPORT_NAME address without terminator, or null. The caller frees it with
// DMFree.
VTX_API int32_t DNSGetDefaultHostDomain(Referral** domains);

namespace vtx {

using DnsPath = std::array<IAddress, 2>;

DnsPath defaultDnsPath();

inline bool hasServer(const DnsPath& path) { return path.front().length != 0; }

}  // namespace vtx
