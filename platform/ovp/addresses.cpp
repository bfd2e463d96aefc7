#include "platform/ovp/addresses.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/ovp/memory.h"

namespace {

struct Endpoint {
  std::array<char, NI_MAXHOST> host{};
  uint16_t port = 0;
};

// The host, and what follows it: nothing, or a separator and the port.
std::pair<std::string_view, std::string_view> splitHost(std::string_view text) {
  if (text.starts_with('[')) {
    const size_t bracket = text.find(']');
    if (bracket == text.npos) return {};
    return {text.substr(1, bracket - 1), text.substr(bracket + 1)};
  }
  size_t end = text.find('@');
  // More colons than one belong to an IPv6 address.
  if (end == text.npos && text.find(':') == text.rfind(':')) end = text.find(':');
  end = std::min(end, text.size());
  return {text.substr(0, end), text.substr(end)};
}

std::optional<Endpoint> parseEndpoint(std::string_view text) {
  Endpoint endpoint;
  const auto [host, rest] = splitHost(text);
  if (host.empty() || host.size() >= endpoint.host.size()) return std::nullopt;
  host.copy(endpoint.host.data(), host.size());
  if (rest.empty()) return endpoint;

  if (rest[0] != ':' && rest[0] != '@') return std::nullopt;
  const char* end = rest.data() + rest.size();
  const auto [stop, error] = std::from_chars(rest.data() + 1, end, endpoint.port);
  if (error != std::errc{} || stop != end) return std::nullopt;
  return endpoint;
}

int32_t copyResults(const addrinfo* results, uint16_t port, OVP_AddrBufList_t** tail) {
  for (const addrinfo* result = results; result != nullptr; result = result->ai_next) {
    if (result->ai_family != AF_INET && result->ai_family != AF_INET6) continue;
    void* block = OVP_malloc(nullptr, sizeof(OVP_AddrBufList_t));
    if (block == nullptr) return OVP_ERR_NO_MEMORY;
    auto* node = *tail = new (block) OVP_AddrBufList_t{};
    std::memcpy(&node->address, result->ai_addr, result->ai_addrlen);
    // Both families keep their port in the same place.
    node->address.ipv4.sin_port = htons(port);
    tail = &node->next;
  }
  return 0;
}

}  // namespace

int32_t OVP_GetAddrBufList(const char* text, OVP_AddrBufList_t** list, uint16_t* port) {
  *list = nullptr;
  const std::optional<Endpoint> endpoint = parseEndpoint(text);
  if (!endpoint) return OVP_ERR_INVALID_PARAMETER;
  if (port != nullptr) *port = endpoint->port;

  const addrinfo hints{.ai_family = AF_UNSPEC, .ai_socktype = SOCK_STREAM};
  addrinfo* results = nullptr;
  const int status = getaddrinfo(endpoint->host.data(), nullptr, &hints, &results);
  if (status != 0) return status == EAI_MEMORY ? OVP_ERR_NO_MEMORY : OVP_ERR_NOT_FOUND;

  const int32_t error = copyResults(results, endpoint->port, list);
  freeaddrinfo(results);
  if (error != 0) OVP_FreeAddrBufList(std::exchange(*list, nullptr));
  return error;
}

void OVP_FreeAddrBufList(OVP_AddrBufList_t* list) {
  while (list != nullptr) OVP_free(std::exchange(list, list->next));
}

int32_t OVP_SktNetToPresentation(const OVP_AddrBuf_t* address, bool withPort, char* text,
                                 size_t size) {
  const int family = address->any.sa_family;
  const void* bytes = &address->ipv4.sin_addr;
  if (family == AF_INET6) bytes = &address->ipv6.sin6_addr;
  std::array<char, INET6_ADDRSTRLEN> host;
  if (inet_ntop(family, bytes, host.data(), host.size()) == nullptr)
    return OVP_ERR_INVALID_PARAMETER;

  const int length = withPort ? std::snprintf(text, size, family == AF_INET6 ? "[%s]:%u" : "%s:%u",
                                              host.data(), ntohs(address->ipv4.sin_port))
                              : std::snprintf(text, size, "%s", host.data());
  return static_cast<size_t>(length) < size ? 0 : OVP_ERR_INSUFFICIENT_BUFFER;
}
