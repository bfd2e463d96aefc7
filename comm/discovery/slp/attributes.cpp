#include "comm/discovery/slp/attributes.h"

#include <netinet/in.h>

#include <charconv>
#include <cstdio>

#include "comm/transport/address_types.h"
#include "dsutil/format/format.h"
#include "dsutil/text/narrow_text.h"
#include "dsutil/text/number_text.h"
#include "dsutil/trace/trace.h"

namespace vtx {
namespace {

constexpr int32_t kUnusableValue = -1;
constexpr int32_t kMalformedValue = -2;

// A value names IPX by a family and a protocol that are not this system's.
constexpr int32_t kIpxFamily = 6;
constexpr int32_t kIpxProtocol = 1000;

constexpr size_t kPortSize = sizeof(in_port_t);
constexpr size_t kAfterFamily = sizeof(sa_family_t);

struct ValueForm {
  TransportType type;
  int32_t family;
  int32_t socketType;
  int32_t protocol;
  size_t addressOffset;  // in the socket address
};

constexpr ValueForm kForms[] = {
    {TRANSPORT_TCP, AF_INET, SOCK_STREAM, IPPROTO_TCP, offsetof(sockaddr_in, sin_addr)},
    {TRANSPORT_UDP, AF_INET, SOCK_DGRAM, IPPROTO_UDP, offsetof(sockaddr_in, sin_addr)},
    {TRANSPORT_TCP6, AF_INET6, SOCK_STREAM, IPPROTO_TCP, offsetof(sockaddr_in6, sin6_addr)},
    {TRANSPORT_UDP6, AF_INET6, SOCK_DGRAM, IPPROTO_UDP, offsetof(sockaddr_in6, sin6_addr)},
    {TRANSPORT_IPX, kIpxFamily, SOCK_DGRAM, kIpxProtocol, kAfterFamily},
};

size_t portAndIPSize(int32_t family) {
  return family == AF_INET6 ? ADDRESS_SIZE_PORT_IPV6 : ADDRESS_SIZE_PORT_IPV4;
}

// 0 for a field that is no number.
int32_t takeNumber(std::string_view& text) {
  const std::string_view field = trimmed(takeField(text, "-"));
  int32_t number = 0;
  std::from_chars(field.data(), field.data() + field.size(), number);
  return number;
}

// `digits` holds two for each byte.
bool takeHex(std::string_view& digits, ByteSpan bytes) {
  for (uint8_t& byte : bytes) {
    const int32_t high = asciiHexVal(digits[0]);
    const int32_t low = asciiHexVal(digits[1]);
    if (high < 0 || low < 0) return false;
    byte = static_cast<uint8_t>(high << 4 | low);
    digits.remove_prefix(2);
  }
  return true;
}

char* putHex(char* text, ByteView bytes) {
  for (const uint8_t byte : bytes) text += DSsprintf(sizeof "ff", text, "%02x", byte);
  return text;
}

void formValue(char* text, const ValueForm& form, const uint8_t* socketAddress) {
  char* end = text + DSsprintf(kMaxSvcaddrSize, text, "%d-%d-%d-", form.family, form.socketType,
                               form.protocol);
  const ByteView address{socketAddress + form.addressOffset, GetAddrSize(form.type)};
  std::string_view padding = "0000";
  if (form.type == TRANSPORT_IPX) {
    end = putHex(end, address);
  } else {
    end = putHex(end, address.first(address.size() - kPortSize));
    end = putHex(end, {socketAddress + kAfterFamily, kPortSize});
    padding = "000000000000000000";
  }
  joinText({end, padding.size() + 1}, {padding});
}

bool isReserved(char character) {
  return contains("(),\\!<=>~\x7f", {&character, 1}) || static_cast<uint8_t>(character) < ' ';
}

}  // namespace

std::optional<TransportType> Svcaddr::transport() const {
  for (const ValueForm& form : kForms) {
    if (form.family == family && form.protocol == protocol) return form.type;
  }
  return std::nullopt;
}

int32_t parseSvcaddr(std::string_view value, Svcaddr& address) {
  std::string_view rest = value;
  address.family = takeNumber(rest);
  takeNumber(rest);  // the protocol implies the socket type
  address.protocol = takeNumber(rest);
  if (rest.empty()) return kMalformedValue;

  if (address.family != AF_INET && address.family != AF_INET6) {
    trace(TAG_RSLV, "Dropping address %.*s\n", size32(value), value.data());
    return address.family == AF_IPX ? kUnusableValue : kMalformedValue;
  }
  const ByteSpan bytes{address.portAndIP.data(), portAndIPSize(address.family)};
  if (rest.size() < 2 * bytes.size()) return kMalformedValue;
  if (takeHex(rest, bytes.subspan(kPortSize)) && takeHex(rest, bytes.first(kPortSize))) return 0;

  if (address.family == AF_INET6) std::fputs("Not in presentation format", stderr);
  return kUnusableValue;
}

std::string_view svcaddrValues(std::string_view attributes) {
  attributes.remove_prefix(std::min(attributes.find(kSvcaddrAttribute), attributes.size()));
  takeField(attributes, "=");
  return takeField(attributes, ")");
}

SlpText& SlpText::put(std::string_view text) {
  characters_.truncate(length());
  if (error_ == 0) error_ = characters_.append(text);
  if (error_ == 0) error_ = characters_.push('\0');
  if (error_ != 0) characters_.clear();
  return *this;
}

SlpText& SlpText::escaped(std::string_view name) {
  for (const char character : name) {
    std::array<char, sizeof "\\FF"> form{character};
    if (isReserved(character)) DSsprintf(size32(form), form.data(), "\\%02X", character);
    put(form.data());
  }
  return *this;
}

SlpText& SlpText::number(uint32_t value) {
  std::array<char, sizeof "-2147483648"> digits;
  DSsprintf(size32(digits), digits.data(), "%d", value);
  return put(digits.data());
}

}  // namespace vtx

using namespace vtx;

int32_t ParseSLPSvcAddr(const char* text, void* socketAddress, int32_t* protocol) {
  Svcaddr address;
  const int32_t error = parseSvcaddr(text, address);
  *protocol = address.protocol;
  if (error != 0) return error;

  store(socketAddress, static_cast<sa_family_t>(address.family));
  copyBytes(static_cast<uint8_t*>(socketAddress) + kAfterFamily,
            {address.portAndIP.data(), portAndIPSize(address.family)});
  return 0;
}

int32_t FormSvcaddr(char* text, TransportType type, const void* socketAddress) {
  for (const ValueForm& form : kForms) {
    if (form.type == type) formValue(text, form, static_cast<const uint8_t*>(socketAddress));
  }
  return 0;
}
