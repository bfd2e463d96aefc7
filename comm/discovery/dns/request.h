// Putting one question to name servers.
#pragma once

#include "comm/discovery/dns/address.h"
#include "comm/discovery/dns/message.h"

constexpr uint32_t DNS_REQUEST_UDP = 0x1;
constexpr uint32_t DNS_REQUEST_TCP = 0x2;  // with UDP too: only after a truncated reply
constexpr uint32_t DNS_REQUEST_RECURSE = 0x4;

// Between a Disable or Exit and the next Init, requests fail with ERR_UNREACHABLE_SERVER.
VTX_API int32_t DNSClientInit();
VTX_API void DNSClientDisable();
VTX_API void DNSClientExit();

// Asks one IPv4 server; the time-out is that of UDP. The buffer has at least 514 bytes and receives
// the reply in TCP form. Of a larger reply it receives the start, with ERR_INSUFFICIENT_BUFFER.
// A server that is silent gives ERR_CONNECTION_TIMED_OUT, one that is not there
// ERR_UNREACHABLE_SERVER, and one that answers another question ERR_INVALID_RESPONSE. Each query
// carries a random identifier, which its reply must repeat; the random source may fail too.
VTX_API int32_t DNSRequest(uint32_t flags, const IAddress* server, uint32_t timeoutMs,
                           const char* name, uint16_t type, uint16_t recordClass,
                           uint32_t bufferSize, uint8_t* buffer);

// Asks the servers of a path in turn, three times over with growing time-outs, and then gives
// ERR_ALL_REFERRALS_FAILED. Servers that fail are flagged in the path and not asked again. A reply
// that the name does not exist is a success. `serverIndex` may be null.
VTX_API int32_t DNSPathRequest(uint32_t flags, IAddress* path, const char* name, uint16_t type,
                               uint16_t recordClass, uint32_t bufferSize, uint8_t* buffer,
                               uint32_t* serverIndex);

namespace vtx {

// The header of a reply that one of these calls has delivered.
inline DnsHeader dnsHeaderIn(const uint8_t* tcpForm) {
  Reader reader{dnsMessageIn(tcpForm)};
  return readDnsHeader(reader);
}

}  // namespace vtx
