// DNS as a source of the addresses of a tree.
#pragma once

#include <string_view>

#include "comm/discovery/name_services.h"

namespace vtx {

// Calls back with each address, for TCP and then for UDP. With `tryHostDomain`, a name that has
// none is followed by its tree in the host's domain. Only the callback's result is returned: a
// failure of DNS means no addresses.
[[nodiscard]] int32_t dnsDirectoryServersToCB(std::string_view name, bool tryHostDomain,
                                              AddressCallback callback, void* user);

}  // namespace vtx
