#include "comm/transport/address_types.h"

namespace vtx {

const char* AddrTypeStr(TransportType type) {
  switch (type) {
    case TRANSPORT_IPX: return "IPX";
    case TRANSPORT_UDP: return "UDP";
    case TRANSPORT_TCP: return "TCP";
    case TRANSPORT_UDP6: return "UDP6";
    case TRANSPORT_TCP6: return "TCP6";
    default: return "<unknown>";
  }
}

}  // namespace vtx

using namespace vtx;

bool SameAddress(TransportType firstType, const void* first, TransportType secondType,
                 const void* second) {
  const uint32_t size = GetAddrSize(firstType);
  if (firstType != secondType || size == 0 || first == nullptr || second == nullptr) return false;
  return sameBytes(byteView(first, size), byteView(second, size));
}

uint32_t GetAddressLen(TransportType type) { return GetAddrSize(type); }
