// What a transport type says about its addresses.
#pragma once

#include <sys/socket.h>

#include "dsutil/wire/referral.h"
#include "vtx/address.h"

// Whether both are the same full address, port included. Only the types that have an address size
// can be the same.
VTX_API bool SameAddress(TransportType firstType, const void* first, TransportType secondType,
                         const void* second);

// GetAddrSize for a host.
VTX_API uint32_t GetAddressLen(TransportType type);

namespace vtx {

// The socket family; AF_UNSPEC for a type that has none.
constexpr sa_family_t AddrTypeToAF(TransportType type) {
  if (type == TRANSPORT_UDP || type == TRANSPORT_TCP) return AF_INET;
  if (type == TRANSPORT_UDP6 || type == TRANSPORT_TCP6) return AF_INET6;
  return AF_UNSPEC;
}

constexpr bool isStream(TransportType type) {
  return type == TRANSPORT_TCP || type == TRANSPORT_TCP6;
}

// The length of the type's addresses; 0 when it has no fixed one.
constexpr uint32_t GetAddrSize(TransportType type) {
  if (AddrTypeToAF(type) == AF_INET) return ADDRESS_SIZE_PORT_IPV4;
  if (AddrTypeToAF(type) == AF_INET6) return ADDRESS_SIZE_PORT_IPV6;
  return type == TRANSPORT_IPX ? ADDRESS_SIZE_IPX : 0;
}

// Any length fits a type that has no fixed one.
constexpr bool lengthFitsType(TransportType type, uint32_t length) {
  return GetAddrSize(type) == 0 || GetAddrSize(type) == length;
}

// The name in traces, such as "TCP".
const char* AddrTypeStr(TransportType type);

}  // namespace vtx
