#include "dsutil/net/port_ip.h"

#include <algorithm>
#include <cstddef>

#include "dsutil/bytes.h"

using namespace vtx;

namespace {

// Where a family's socket address has the bytes that follow the port in a buffer.
struct Layout {
  size_t offset;
  size_t size;
};

constexpr size_t kPortOffset = offsetof(sockaddr_in, sin_port);
constexpr size_t kPortSize = sizeof(in_port_t);
constexpr Layout kIPv4{offsetof(sockaddr_in, sin_addr), sizeof(in_addr)};
constexpr Layout kIPv6{offsetof(sockaddr_in6, sin6_addr), sizeof(in6_addr)};
constexpr Layout kOther{kPortOffset + kPortSize,
                        sizeof(OVP_AddrBuf_t::bytes) - kPortOffset - kPortSize};

Layout layoutOf(uint32_t family) {
  if (family == AF_INET) return kIPv4;
  return family == AF_INET6 ? kIPv6 : kOther;
}

sa_family_t familyOf(const void* address) {
  return address == nullptr ? sa_family_t{AF_UNSPEC} : load<sa_family_t>(address);
}

void pack(const void* address, Layout layout, ByteSpan buffer) {
  std::fill(buffer.begin(), buffer.end(), 0);
  if (address == nullptr) return;
  const auto* source = static_cast<const uint8_t*>(address);
  const size_t portSize = std::min(kPortSize, buffer.size());
  copyBytes(buffer.data(), {source + kPortOffset, portSize});
  copyBytes(buffer.data() + portSize,
            {source + layout.offset, std::min(layout.size, buffer.size() - portSize)});
}

void unpack(ByteView buffer, Layout layout, void* address) {
  if (address == nullptr) return;
  auto* target = static_cast<uint8_t*>(address);
  const size_t portSize = std::min(kPortSize, buffer.size());
  copyBytes(target + kPortOffset, buffer.first(portSize));
  copyBytes(target + layout.offset,
            buffer.subspan(portSize, std::min(layout.size, buffer.size() - portSize)));
}

}  // namespace

void SockaddrToPortIPbuf(const sockaddr* address, uint8_t* buffer, uint32_t size) {
  pack(address, layoutOf(familyOf(address)), {buffer, size});
}

void OVPAddrToPortIPbuf(const OVP_AddrBuf_t* address, uint8_t* buffer, uint32_t size) {
  pack(address, familyOf(address) == AF_INET6 ? kIPv6 : kOther, {buffer, size});
}

void PortIPbufToSockaddr(uint32_t family, uint32_t length, const uint8_t* buffer,
                         sockaddr* address) {
  unpack({buffer, length}, layoutOf(family), address);
}

void PortIPbufToOVPAddr(uint32_t family, uint32_t length, const uint8_t* buffer,
                        OVP_AddrBuf_t* address) {
  unpack({buffer, length}, layoutOf(family), address);
}

int32_t SameSocketAddress(const sockaddr* a, const sockaddr* b) {
  if (a == nullptr || b == nullptr || familyOf(a) != familyOf(b)) return 0;
  if (familyOf(a) == AF_INET) {
    const auto first = load<sockaddr_in>(a);
    const auto second = load<sockaddr_in>(b);
    return first.sin_port == second.sin_port && first.sin_addr.s_addr == second.sin_addr.s_addr;
  }
  if (familyOf(a) == AF_INET6) {
    const auto first = load<sockaddr_in6>(a);
    const auto second = load<sockaddr_in6>(b);
    return first.sin6_port == second.sin6_port && first.sin6_scope_id == second.sin6_scope_id &&
           std::memcmp(&first.sin6_addr, &second.sin6_addr, sizeof(in6_addr)) == 0;
  }
  return -1;
}
