#include "config/host/host_address.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <sys/ioctl.h>

#include <climits>

#include "config/parameters.h"
#include "config/store/value.h"
#include "dsutil/files/file_descriptor.h"
#include "dsutil/text/narrow_text.h"

namespace vtx {
namespace {

using HostText = std::array<char, HOST_ADDRESS_SIZE>;

// Leaves `host` alone when no interface of that name has an IPv4 address.
bool findInterfaceAddress(std::string_view name, HostText& host) {
  const FileDescriptor probe{socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
  if (!probe) return false;
  ifreq request{};
  if (!joinText(request.ifr_name, {name})) return true;
  if (ioctl(probe.get(), SIOCGIFADDR, &request) != 0)
    return errno == ENODEV || errno == EADDRNOTAVAIL;
  const auto address = load<sockaddr_in>(&request.ifr_addr);
  return inet_ntop(AF_INET, &address.sin_addr, host.data(), size32(host)) != nullptr;
}

// `interface` is an address or host name, the name of a network interface, or empty.
bool findHost(std::string_view interface, HostText& host) {
  if (containsAny(interface, ".:")) return joinText(host, {interface});
  if (!interface.empty() && !findInterfaceAddress(interface, host)) return false;
  return host[0] != '\0' || gethostname(host.data(), host.size() - 1) == 0;
}

bool findHostAddress(std::span<char> address) {
  std::array<char, PATH_MAX> setting;
  if (!param::kInterfaces.read(setting)) return false;
  std::string_view interfaces = setting.data();
  std::string_view port = takeField(interfaces, ",");
  HostText host{};
  if (!findHost(takeField(port, "@"), host)) return false;

  NumberText digits;
  if (port.empty()) {
    const std::optional<int32_t> number = param::kTcpPort.read();
    if (!number) return false;
    port = decimalText(*number, digits);
  }
  const bool isBareIPv6 = contains(host.data(), ":") && !contains(host.data(), "[");
  return isBareIPv6 ? joinText(address, {"[", host.data(), "]:", port})
                    : joinText(address, {host.data(), ":", port});
}

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t FindHostName(char* address) {
  if (address == nullptr) return -1;
  if (findHostAddress({address, HOST_ADDRESS_SIZE})) return 0;
  *address = '\0';
  return -1;
}
