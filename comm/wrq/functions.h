#pragma once

#include <span>

#include "vtx/types.h"

namespace vtx {

// What a WRQ request asks the server for.
enum WRQFunction : uint8_t {
  WRQ_MESSAGE_SERVICES = 21,
  WRQ_STATION_SERVICES = 23,
  WRQ_FIND_EXTENSION = 36,
  WRQ_CALL_EXTENSION = 37,
  WRQ_CLOSE_FILE = 66,
  WRQ_READ_FILE = 72,
  WRQ_WRITE_FILE = 73,
  WRQ_NEGOTIATE = 97,
  WRQ_NEGOTIATE_PACKET_SIZE = 98,
  WRQ_DIRECTORY_SERVICES = 104,
};

using Fragments = std::span<const NCFRAGMENT>;

// The most pieces that a request may have, and the most that its reply may have.
constexpr uint32_t kMaxWRQFragments = 4;

constexpr uint32_t kSessionKeySize = 8;

}  // namespace vtx
