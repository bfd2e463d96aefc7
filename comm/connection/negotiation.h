#pragma once

#include <cstdint>

struct CONNECTION;

namespace vtx {

// Every server takes datagrams of this size.
constexpr uint32_t kSmallestPacketSize = 546;

// Agrees with the server on signing and, for datagrams, on the packet size.
[[nodiscard]] int32_t negotiate(CONNECTION& connection);

}  // namespace vtx
