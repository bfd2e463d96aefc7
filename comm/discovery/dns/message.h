// The parts of a DNS message (RFC 1035). A name in text ends with '.', and a backslash makes the
// next character part of a label.
#pragma once

#include <array>
#include <string_view>

#include "dsutil/wire/writer.h"

enum : uint16_t {
  DNS_TYPE_A = 1,
  DNS_TYPE_NS = 2,
  DNS_TYPE_PTR = 12,
  DNS_TYPE_AAAA = 28,
  DNS_TYPE_SRV = 33,
  DNS_TYPE_ANY = 255,
};

enum : uint16_t { DNS_CLASS_INTERNET = 1 };

// The error for the reply code in the low 4 bits.
VTX_API int32_t DNSToVTXError(uint8_t replyCode);

// The name without a leading '.'; a lone "." stays.
VTX_API const char* DomainName(const char* name);

namespace vtx {

// Terminated.
using DnsName = std::array<char, 256>;

// In its TCP form, which is how all buffers hold it, a message follows its big-endian length.
constexpr size_t kDnsLengthSize = sizeof(uint16_t);

inline ByteView dnsMessageIn(const uint8_t* tcpForm) {
  return {tcpForm + kDnsLengthSize, loadBE16(tcpForm)};
}

constexpr uint16_t DNS_HEADER_REPLY = 0x8000;
constexpr uint16_t DNS_HEADER_TRUNCATED = 0x0200;
constexpr uint16_t DNS_HEADER_RECURSE = 0x0100;
constexpr uint16_t DNS_HEADER_REPLY_CODE = 0x000F;

enum class DnsReplyCode : uint8_t {
  Success,
  FormatError,
  ServerFailure,
  NoSuchName,
  NotImplemented,
  Refused,
};

struct DnsHeader {
  uint16_t identifier = 0;
  uint16_t flags = 0;
  uint16_t questions = 0;
  uint16_t answers = 0;
  uint16_t authorities = 0;
  uint16_t additionals = 0;

  DnsReplyCode replyCode() const { return DnsReplyCode(flags & DNS_HEADER_REPLY_CODE); }
};

struct DnsQuestion {
  std::string_view name;
  uint16_t type;
  uint16_t recordClass = DNS_CLASS_INTERNET;
};

// What follows the owner's name in a resource record.
struct DnsRecord {
  uint16_t type = 0;
  uint16_t recordClass = 0;
  uint32_t timeToLive = 0;
  ByteView data;
};

// A malformed name is ERR_ILLEGAL_DS_NAME.
void writeDnsName(Writer& writer, std::string_view name);
void writeDnsHeader(Writer& writer, const DnsHeader& header);
void writeDnsQuestion(Writer& writer, const DnsQuestion& question);

// Compression pointers lead into `message`. The root is the empty name, and so is any after an
// error.
DnsName readDnsName(Reader& reader, ByteView message);
void skipDnsName(Reader& reader);
DnsHeader readDnsHeader(Reader& reader);
DnsRecord readDnsRecord(Reader& reader);

// Reads the header and steps over the one question.
DnsHeader skipToDnsRecords(Reader& reader);

}  // namespace vtx
