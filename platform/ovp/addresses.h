// Host names and socket addresses.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/ovp/errors.h"
#include "vtx/socket_address.h"

struct OVP_AddrBufList_t {
  OVP_AddrBuf_t address;
  OVP_AddrBufList_t* next;
};

// Finds the IPv4 and IPv6 addresses of "host", "host:port", "host@port", a bare IPv6 address or
// "[IPv6 address]:port". `*port` (host order) is 0 when the text names none; the addresses carry it
// too. Gives OVP_ERR_INVALID_PARAMETER for a malformed text, OVP_ERR_NOT_FOUND for an unknown host.
int32_t OVP_GetAddrBufList(const char* text, OVP_AddrBufList_t** list, uint16_t* port);
void OVP_FreeAddrBufList(OVP_AddrBufList_t* list);

struct OVP_AddrBufListDeleter {
  void operator()(OVP_AddrBufList_t* list) const { OVP_FreeAddrBufList(list); }
};
using OVP_OwnedAddrBufList = std::unique_ptr<OVP_AddrBufList_t, OVP_AddrBufListDeleter>;

// Room for any text of OVP_SktNetToPresentation.
constexpr size_t OVP_PRESENTATION_SIZE = INET6_ADDRSTRLEN + sizeof "[]:65535";

// An address as text: "10.0.0.1" or "fe80::1", and with its port "10.0.0.1:524" or "[fe80::1]:524".
int32_t OVP_SktNetToPresentation(const OVP_AddrBuf_t* address, bool withPort, char* text,
                                 size_t size);
