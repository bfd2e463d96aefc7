#include "dclient/default_server.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netdb.h>
#include <sys/ioctl.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <optional>

#include "comm/transport/address_types.h"
#include "config/host/host_address.h"
#include "config/parameters.h"
#include "dclient/core/server/connect.h"
#include "dclient/core/server/server_info.h"
#include "dsutil/error_log.h"
#include "dsutil/files/file_descriptor.h"
#include "dsutil/net/port_ip.h"
#include "dsutil/scope_exit.h"
#include "dsutil/text/narrow_text.h"
#include "platform/ovp/addresses.h"

namespace vtx {
namespace {

constexpr size_t kMostInterfaces = 32;
constexpr size_t kLargestDefaultAddress = 128;

using HostText = std::array<char, HOST_ADDRESS_SIZE>;
using FoundAddress = std::optional<OVP_AddrBuf_t>;

struct TcpAddress {
  // Port 0 stands for the default one.
  TcpAddress(const OVP_AddrBuf_t& host, uint16_t port)
      : type(host.any.sa_family == AF_INET6 ? TRANSPORT_TCP6 : TRANSPORT_TCP) {
    OVPAddrToPortIPbuf(&host, bytes.data(), GetAddrSize(type));
    storeBE16(bytes.data(), port != 0 ? port : uint16_t{VTX_DEFAULT_PORT});
  }

  int32_t connect(ContextHandle context) const {
    return DCConnectToAddress(context, 0, type, GetAddrSize(type), bytes.data());
  }
  int32_t makeDefault() const { return DCSetDefaultAddress(type, GetAddrSize(type), bytes.data()); }

  TransportType type;
  std::array<uint8_t, ADDRESS_SIZE_PORT_IPV6> bytes{};
};

// Cuts the port off "[IPv6 address]:port", "host@port" or "host:port". It is 0 when there is none.
uint16_t takePort(HostText& text) {
  std::string_view rest = text.data();
  std::string_view host;
  if (contains(rest, "]")) {
    host = takeField(rest, "]");
    takeField(host, "[");
    rest = rest.starts_with(':') ? rest.substr(1) : "";
  } else {
    const bool isIPv6 = rest.find(':') != rest.rfind(':');
    host = takeField(rest, isIPv6 || contains(rest, "@") ? "@" : ":");
  }
  uint16_t port = 0;
  std::from_chars(rest.data(), rest.data() + rest.size(), port);
  joinText(text, {host});
  return port;
}

OVP_AddrBuf_t socketAddress(in_addr ipv4) {
  return {.ipv4 = {.sin_family = AF_INET, .sin_addr = ipv4}};
}

bool isLoopback(in_addr ipv4) { return ntohl(ipv4.s_addr) >> IN_CLASSA_NSHIFT == IN_LOOPBACKNET; }

// The first address that the resolver gives.
FoundAddress lookUp(const char* host, int family) {
  const addrinfo hints{.ai_family = family, .ai_socktype = SOCK_STREAM};
  addrinfo* results = nullptr;
  if (*host == '\0' || getaddrinfo(host, nullptr, &hints, &results) != 0) return std::nullopt;
  OVP_AddrBuf_t address{};
  copyBytes(&address, byteView(results->ai_addr, results->ai_addrlen));
  freeaddrinfo(results);
  return address;
}

FoundAddress scanHostDatabase(std::string_view namePrefix) {
  sethostent(1);
  const ScopeExit close{endhostent};
  while (const hostent* entry = gethostent()) {
    const std::string_view name = entry->h_name;
    if (entry->h_addrtype != AF_INET) continue;
    if (!sameIgnoringCase(name.substr(0, namePrefix.size()), namePrefix)) continue;
    for (char** next = entry->h_addr_list; *next != nullptr; ++next) {
      if (const auto ipv4 = load<in_addr>(*next); !isLoopback(ipv4)) return socketAddress(ipv4);
    }
  }
  return std::nullopt;
}

FoundAddress firstInterfaceAddress() {
  const FileDescriptor probe{socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
  std::array<ifreq, kMostInterfaces> interfaces{};
  ifconf list{sizeof interfaces, {.ifcu_req = interfaces.data()}};
  if (!probe || ioctl(probe.get(), SIOCGIFCONF, &list) != 0) return std::nullopt;
  for (ifreq& interface : std::span{interfaces}.first(list.ifc_len / sizeof(ifreq))) {
    const auto address = load<sockaddr_in>(&interface.ifr_addr);
    if (address.sin_family == AF_INET && ioctl(probe.get(), SIOCGIFFLAGS, &interface) == 0 &&
        (interface.ifr_flags & (IFF_UP | IFF_LOOPBACK)) == IFF_UP) {
      return socketAddress(address.sin_addr);
    }
  }
  return std::nullopt;
}

// A host's own name often maps to a loopback address, which is not where its server listens. Such
// an address is used only when it is written out.
FoundAddress findIPv4Address(const char* host) {
  if (in_addr written{}; inet_aton(host, &written) != 0) return socketAddress(written);
  if (FoundAddress named = lookUp(host, AF_INET); named && !isLoopback(named->ipv4.sin_addr))
    return named;
  if (FoundAddress listed = scanHostDatabase(host)) return listed;
  return firstInterfaceAddress();
}

void warnOfNoAddress(const char* host) {
  err_warn("Failed to get address for this %s host\n", host);
}

FoundAddress findServerAddress(const char* host) {
  FoundAddress address = lookUp(host, AF_UNSPEC);
  if (!address) warnOfNoAddress(host);
  if (*host == '\0' || (address && address->any.sa_family == AF_INET6)) return address;

  address = findIPv4Address(host);
  if (!address) {
    warnOfNoAddress(host);
    err_warn("Could not set the preferred server %s", host);
  }
  return address;
}

void preferServer(ContextHandle context, const char* host) {
  OVP_AddrBufList_t* first = nullptr;
  uint16_t port = 0;
  if (OVP_GetAddrBufList(host, &first, &port) != 0)
    std::fprintf(stderr, "Warning : Could not set preferred server %s", host);
  const OVP_OwnedAddrBufList list{first};
  for (const OVP_AddrBufList_t* node = first; node != nullptr; node = node->next) {
    if (const TcpAddress address{node->address, port}; address.connect(context) == 0) {
      address.makeDefault();
      return;
    }
  }
}

}  // namespace

int32_t chooseDefaultServer() {
  HostText host{};
  if (FindHostName(host.data()) != 0) (void)param::kPreferredServer.read(host);
  const uint16_t port = takePort(host);
  const FoundAddress address = findServerAddress(host.data());
  return address ? TcpAddress{*address, port}.makeDefault() : 0;
}

}  // namespace vtx

using namespace vtx;

int32_t ConnectToPreferredServer(ContextHandle context, const char* host) {
  if (host != nullptr) preferServer(context, host);

  TransportType type = 0;
  uint32_t length = 0;
  std::array<uint8_t, kLargestDefaultAddress> address;
  if (DCGetDefaultAddress(&type, size32(address), &length, address.data()) == 0)
    DCConnectToAddress(context, 0, type, length, address.data());
  return 0;
}
