// The addresses that DNS gives, and those of the name servers that are asked.
#pragma once

#include <array>

#include "dsutil/wire/referral.h"

// How a service is reached; neither for the address of a host.
constexpr uint32_t IADDRESS_TCP = 0x1;
constexpr uint32_t IADDRESS_UDP = 0x2;
// Why a name server is no longer asked.
constexpr uint32_t IADDRESS_ANSWERED_BADLY = 0x20;
constexpr uint32_t IADDRESS_GIVEN_UP = 0x40;

// A name-server path is an array of these that ends with one of length 0.
struct IAddress {
  uint32_t flags;
  uint16_t priority;  // this, the weight and the port come from a service record, or are 0
  uint16_t weight;
  uint16_t port;
  uint16_t length;
  uint8_t address[16];  // in network order
};
VTX_PIN_SIZE(IAddress, 28);

namespace vtx {

constexpr uint16_t kIPv4Length = 4;
constexpr uint16_t kIPv6Length = 16;

// `bytes` has one of those two lengths.
inline IAddress InitIAddress(ByteView bytes) {
  IAddress result{.length = static_cast<uint16_t>(bytes.size())};
  copyBytes(result.address, bytes);
  return result;
}

// An IAddress as a transport address.
class Endpoint {
 public:
  // `protocol` is IADDRESS_TCP or IADDRESS_UDP.
  Endpoint(const IAddress& found, uint32_t protocol, uint16_t defaultPort)
      : length_(sizeof found.port + found.length) {
    if (protocol == IADDRESS_TCP) {
      type_ = found.length == kIPv4Length ? TRANSPORT_TCP : TRANSPORT_TCP6;
    } else {
      type_ = found.length == kIPv4Length ? TRANSPORT_UDP : TRANSPORT_UDP6;
    }
    storeBE16(bytes_.data(), found.port != 0 ? found.port : defaultPort);
    store(&bytes_[sizeof found.port], found.address);
  }

  TransportType type() const { return type_; }
  uint32_t length() const { return length_; }
  uint8_t* data() { return bytes_.data(); }

 private:
  TransportType type_;
  uint32_t length_;
  std::array<uint8_t, ADDRESS_SIZE_PORT_IPV6> bytes_;
};

}  // namespace vtx
