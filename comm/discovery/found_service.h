// How the hosts file and SLP hand the services that they find to a query.
#pragma once

#include "comm/discovery/name_services.h"
#include "dsutil/memory/vector.h"

enum class ServiceClass : uint32_t { DirectoryAgent, Bindery };

struct HostsFileAddress {
  uint8_t type;  // TRANSPORT_TCP or TRANSPORT_TCP6; any other is never delivered
  uint8_t portAndIP[ADDRESS_SIZE_PORT_IPV6];
};
VTX_PIN_SIZE(HostsFileAddress, 19);

struct slpQueryCBData {
  const char* name;
  void* slpHandle;     // null for a line of the hosts file
  const void* source;  // the service's URL, or the line's HostsFileAddress
};

// What every query's state starts with.
struct NSQuery {
  uint32_t count;  // the names or addresses delivered so far
  const char* pattern;
};

// The state of a listing.
struct NSListCBData : NSQuery {
  vtx::Vector<vtx::Owned<char[]>> seen;
  const char* serverName;  // null to list trees, not their servers
  NameServiceCallback callback;
  void* user;
};

// The state of a query for addresses.
struct NSACBData : NSQuery {
  AddressCallback callback;
  void* user;
};

// A result other than 0 stops the source, and one that is an error becomes the source's result.
using ServiceCallback = int32_t (*)(const slpQueryCBData* service, NSQuery* query);

namespace vtx {

// What a source reports after its callback has returned `callbackResult`.
constexpr int32_t sourceResult(int32_t callbackResult) { return std::min(callbackResult, 0); }

}  // namespace vtx
