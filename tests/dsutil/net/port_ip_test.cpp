#include "dsutil/net/port_ip.h"

#include <gtest/gtest.h>

#include "dsutil/bytes.h"
#include "tests/support/bytes.h"

namespace vtx::test {
namespace {

OVP_AddrBuf_t socketAddress(sa_family_t family, const Bytes& bytes) {
  OVP_AddrBuf_t address{};
  address.any.sa_family = family;
  PortIPbufToSockaddr(family, size32(bytes), bytes.data(), &address.any);
  return address;
}

const Bytes kIPv6 = hex("020c fe800000 00000000 00000000 00000001");

TEST(PortIPBuffer, HoldsThePortAndAddressAndIsCutToItsSize) {
  const OVP_AddrBuf_t ipv4 = socketAddress(AF_INET, hex("020c 0a000001 ffff"));
  EXPECT_EQ(ntohs(ipv4.ipv4.sin_port), 524);
  EXPECT_EQ(ntohl(ipv4.ipv4.sin_addr.s_addr), 0x0A000001U);

  const OVP_AddrBuf_t ipv6 = socketAddress(AF_INET6, kIPv6);
  EXPECT_EQ(ipv6.ipv6.sin6_addr.s6_addr[15], 1);
  for (const size_t size : {1, 5, 18, 20}) {
    Bytes buffer(size, 0xFF);
    SockaddrToPortIPbuf(&ipv6.any, buffer.data(), size32(buffer));
    EXPECT_EQ(buffer, Bytes{kIPv6}.u16(0).slice(0, size));
  }
}

TEST(SocketAddresses, DifferByScopeAndCannotBeComparedInOtherFamilies) {
  const OVP_AddrBuf_t first = socketAddress(AF_INET6, kIPv6);
  OVP_AddrBuf_t second = first;
  EXPECT_EQ(SameSocketAddress(&first.any, &second.any), 1);
  second.ipv6.sin6_scope_id = 2;
  EXPECT_EQ(SameSocketAddress(&first.any, &second.any), 0);
  second.any.sa_family = AF_UNIX;
  EXPECT_EQ(SameSocketAddress(&first.any, &second.any), 0);
  EXPECT_EQ(SameSocketAddress(&second.any, &second.any), -1);
}

}  // namespace
}  // namespace vtx::test
