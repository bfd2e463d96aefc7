// Between socket addresses and the port-and-address bytes of a transport address: the port in
// network order, then 4 or 16 address bytes.
#pragma once

#include "vtx/socket_address.h"

// Zeroes the buffer and fills as much of it as there is. Of a family other than IPv4 and IPv6 it
// takes up to 64 bytes from behind the family field, as the OVP form does for IPv4 too.
VTX_API void SockaddrToPortIPbuf(const sockaddr* address, uint8_t* buffer, uint32_t size);
VTX_API void OVPAddrToPortIPbuf(const OVP_AddrBuf_t* address, uint8_t* buffer, uint32_t size);

// The reverse. Neither writes the family field, and a null target is ignored.
VTX_API void PortIPbufToSockaddr(uint32_t family, uint32_t length, const uint8_t* buffer,
                                 sockaddr* address);
VTX_API void PortIPbufToOVPAddr(uint32_t family, uint32_t length, const uint8_t* buffer,
                                OVP_AddrBuf_t* address);

// 1 for the same family, port, address and IPv6 scope, else 0; -1 when both are of one family that
// is neither IPv4 nor IPv6.
VTX_API int32_t SameSocketAddress(const sockaddr* a, const sockaddr* b);
