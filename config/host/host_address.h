#pragma once

#include <cstddef>

#include "vtx/api.h"

constexpr size_t HOST_ADDRESS_SIZE = 256;

// Writes where this host's own server listens, as "host:port" or "[IPv6 address]:port", to the
// HOST_ADDRESS_SIZE bytes at `address`. Returns 0, or -1 with the text empty.
VTX_API int32_t FindHostName(char* address);
