#include <cstddef>

#include "dsutil/bytes.h"
#include "dsutil/format/directive.h"
#include "dsutil/tables/name_tables.h"
#include "dsutil/time/calendar.h"
#include "dsutil/time/clock.h"
#include "platform/ovp/addresses.h"
#include "vtx/address.h"
#include "vtx/types.h"

namespace vtx {
namespace {

constexpr uint32_t kGreen = 2;
constexpr uint32_t kRed = 12;
constexpr uint32_t kMagenta = 13;

constexpr uint32_t kPortSize = sizeof(in_port_t);
constexpr uint32_t kIpxNetworkSize = 4;
constexpr uint32_t kIpxNodeSize = 6;
constexpr uint32_t kIpxHostSize = kIpxNetworkSize + kIpxNodeSize;

// The family of IPX socket addresses among the directory's peers, which is not Linux's AF_IPX.
constexpr sa_family_t kIpxFamily = 6;

// How much is shown of a socket address whose family is not known.
constexpr uint32_t kUnknownFamilySize = 32;

template <class... Arguments>
int32_t printInColour(const Directive& directive, uint32_t colour, const char* format,
                      Arguments... values) {
  directive.print("%+C%*C", colour);
  directive.print(format, values...);
  return directive.print("%-C");
}

int32_t putHex(const Directive& directive, const uint8_t* bytes, uint32_t size) {
  for (uint32_t index = 0; index < size && directive.state.remaining > 0; ++index)
    directive.print("%02.2x", bytes[index]);
  return 0;
}

int32_t putUnknownAddress(const Directive& directive, uint32_t type, const uint8_t* bytes,
                          uint32_t size) {
  directive.print("nettype%u:", type);
  return putHex(directive, bytes, size);
}

int32_t putIpx(const Directive& directive, const uint8_t* address) {
  directive.print("ipx:");
  putHex(directive, address, kIpxNetworkSize);
  if (directive.precision == kIpxNetworkSize) return 0;
  directive.print(":");
  putHex(directive, address + kIpxNetworkSize, kIpxNodeSize);
  if (directive.precision == kIpxHostSize) return 0;
  return directive.print(":%04.4x", loadBE16(address + kIpxHostSize));
}

int32_t putIPv4(const Directive& directive, bool tcp, const uint8_t* host, const uint8_t* port) {
  directive.print("%s:%u.%u.%u.%u", tcp ? "tcp" : "udp", host[0], host[1], host[2], host[3]);
  return directive.precision == sizeof(in_addr) ? 0 : directive.print(":%u", loadBE16(port));
}

int32_t putIPv6(const Directive& directive, bool tcp, const uint8_t* host, const uint8_t* port) {
  const OVP_AddrBuf_t address{.ipv6 = {.sin6_family = AF_INET6, .sin6_addr = load<in6_addr>(host)}};
  char text[OVP_PRESENTATION_SIZE] = {};
  OVP_SktNetToPresentation(&address, false, text, sizeof text);
  directive.print("%s:%s", tcp ? "tcp6" : "udp6", text);
  return directive.precision == sizeof(in6_addr) ? 0 : directive.print(":%u", loadBE16(port));
}

// The length may be a peer's word. An address that is too short for its type is shown as bytes.
int32_t putTransportAddress(const Directive& directive, const uint8_t* data) {
  const TransportType type = directive.width;
  const uint32_t length = directive.precision;
  const auto holds = [&](uint32_t size) { return !directive.hasPrecision() || length >= size; };
  switch (type) {
    case TRANSPORT_IPX:
      if (length == kIpxNetworkSize || length == kIpxHostSize || holds(ADDRESS_SIZE_IPX))
        return putIpx(directive, data);
      break;
    case TRANSPORT_UDP:
    case TRANSPORT_TCP:
      if (const bool bare = length == sizeof(in_addr); bare || holds(ADDRESS_SIZE_PORT_IPV4))
        return putIPv4(directive, type == TRANSPORT_TCP, bare ? data : data + kPortSize, data);
      break;
    case TRANSPORT_UDP6:
    case TRANSPORT_TCP6:
      if (const bool bare = length == sizeof(in6_addr); bare || holds(ADDRESS_SIZE_PORT_IPV6))
        return putIPv6(directive, type == TRANSPORT_TCP6, bare ? data : data + kPortSize, data);
      break;
    case TRANSPORT_URL:
      if (!directive.hasPrecision()) return directive.print("%U", data);
      return directive.print("%.*U", length / uint32_t{sizeof(char16_t)}, data);
    default: break;
  }
  return putUnknownAddress(directive, type, data, length);
}

int32_t putSocketAddress(const Directive& directive, const uint8_t* data) {
  const bool tcp = directive.width == IPPROTO_TCP;
  const uint8_t* body = data + sizeof(sa_family_t);
  switch (const auto family = load<sa_family_t>(data)) {
    case AF_INET: return putIPv4(directive, tcp, data + offsetof(sockaddr_in, sin_addr), body);
    case AF_INET6: return putIPv6(directive, tcp, data + offsetof(sockaddr_in6, sin6_addr), body);
    case kIpxFamily: return putIpx(directive, body);
    default: return putUnknownAddress(directive, family, body, kUnknownFamilySize);
  }
}

}  // namespace

int32_t printError(const Directive& directive) {
  const auto code = directive.take<int32_t>();
  const char* name = errorName(code);
  if (name == nullptr) return printInColour(directive, kRed, "%d (%#x)", code, code);
  if (code == 0) return printInColour(directive, kGreen, "%s", name);
  return printInColour(directive, kRed, "%s (%d)", name, code);
}

int32_t printOutcome(const Directive& directive) {
  const auto code = directive.take<int32_t>();
  if (code == 0) return printInColour(directive, kGreen, "succeeded");
  const char* format = directive.has(SPRINTF_ALTERNATE) ? "failed, err = %d" : "failed, %e";
  return printInColour(directive, kRed, format, code);
}

int32_t printVerb(const Directive& directive) {
  const auto verb = directive.take<int32_t>();
  if (const char* name = DSGetVerbDesc(verb)) return directive.print("%s", name);
  return directive.print("Unknown DS Verb (%#x)", verb);
}

int32_t printEvent(const Directive& directive) {
  const auto event = directive.take<uint32_t>();
  if (const char* name = eventName(event)) return directive.print("%s", name);
  return directive.print("Unknown DS Event (%#x)", event);
}

int32_t printEntryID(const Directive& directive) {
  return directive.print("%#010x", directive.take<uint32_t>());
}

int32_t printGUID(const Directive& directive) {
  const auto* guid = directive.take<const uint8_t*>();
  if (guid == nullptr) return 0;
  return printInColour(directive, kMagenta, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                       load<uint32_t>(guid), load<uint16_t>(guid + 4), load<uint16_t>(guid + 6),
                       guid[8], guid[9], guid[10], guid[11], guid[12], guid[13], guid[14],
                       guid[15]);
}

int32_t printTime(const Directive& directive) {
  const uint32_t seconds = directive.hasPrecision() ? TMTime() : directive.take<uint32_t>();
  TMDateTime date{};
  TMConvertSeconds(seconds, &date, true, false, directive.has(SPRINTF_ALTERNATE));
  if (directive.width != 0)
    directive.print("%4d/%02d/%02d ", kFirstYear + date.year, date.month, date.day);
  return directive.print("%2d:%02d:%02d", date.hour, date.minute, date.second);
}

int32_t printTimeStamp(const Directive& directive) {
  const auto* source = directive.take<const void*>();
  if (source == nullptr) return 0;
  const auto stamp = load<TIMESTAMP>(source);
  return directive.print(directive.width != 0 ? "%1t, %d, %d" : "%8x:%02x:%03x", stamp.seconds,
                         stamp.replicaNumber, stamp.event);
}

int32_t printTimeVector(const Directive& directive) {
  const auto* vector = directive.take<const uint8_t*>();
  if (vector == nullptr) return 0;
  const uint8_t* stamp = vector + sizeof(uint32_t);
  for (auto left = load<uint32_t>(vector); left > 0 && directive.state.remaining > 0; --left) {
    directive.print("   --> %*T\r\n", directive.width, stamp);
    stamp += sizeof(TIMESTAMP);
  }
  return 0;
}

int32_t printAddress(const Directive& directive) {
  const auto* data = directive.take<const uint8_t*>();
  if (data == nullptr) return 0;
  return directive.has(SPRINTF_PLUS) ? putSocketAddress(directive, data)
                                     : putTransportAddress(directive, data);
}

}  // namespace vtx
