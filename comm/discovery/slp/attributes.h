// The text of SLP attributes. Nothing here needs OpenSLP.
//
// One value of "svcaddr-ws" is an address: "2-1-6-0a010203020c000000000000000000" holds the socket
// family, type and protocol in decimal, and then the address and the port in hexadecimal.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "dsutil/memory/vector.h"
#include "vtx/address.h"

// A socket address of any family, packed: it needs no alignment.
struct SLPSocketAddress {
  uint8_t bytes[66];
};

// Reads one value. The address bytes of IPv6 follow the port at once, as those of IPv4 do, and
// nothing is written beyond them. Returns 0, or -1 or -2 for a value to skip.
VTX_API int32_t ParseSLPSvcAddr(const char* text, void* socketAddress, int32_t* protocol);

// Writes the value for a standard socket address into kMaxSvcaddrSize bytes, or nothing for a
// transport that has no such form. Returns 0.
VTX_API int32_t FormSvcaddr(char* text, TransportType type, const void* socketAddress);

namespace vtx {

constexpr const char* kSvcaddrAttribute = "svcaddr-ws";
constexpr size_t kMaxSvcaddrSize = 64;

struct Svcaddr {
  // Nothing for a protocol other than TCP and UDP.
  std::optional<TransportType> transport() const;

  int32_t family = 0;
  int32_t protocol = 0;
  std::array<uint8_t, ADDRESS_SIZE_PORT_IPV6> portAndIP{};
};

// Reads one value as ParseSLPSvcAddr does, into a record of its own.
int32_t parseSvcaddr(std::string_view value, Svcaddr& address);

// The values of "svcaddr-ws" in an attribute list, with the commas between them.
std::string_view svcaddrValues(std::string_view attributes);

// Builds a filter or an attribute list. Running out of memory sticks, as in a Writer.
class SlpText {
 public:
  SlpText& put(std::string_view text);
  // Escapes what RFC 2608 reserves, which '*' is not, as "\2C": the SLP agent compares names after
  // decoding escapes, and it decodes upper-case hex alone.
  SlpText& escaped(std::string_view name);
  SlpText& number(uint32_t value);

  int32_t error() const { return error_; }
  size_t length() const { return characters_.empty() ? 0 : characters_.size() - 1; }
  const char* text() const { return characters_.empty() ? "" : characters_.data(); }

 private:
  Vector<char> characters_;  // terminated unless empty
  int32_t error_ = 0;
};

}  // namespace vtx
