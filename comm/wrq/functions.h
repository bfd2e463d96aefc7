#pragma once

#include <span>

#include "dsutil/number.h"
#include "vtx/types.h"

namespace vtx {

// What a WRQ request asks the server for.
enum class WRQFunction : uint8_t {
  MessageServices = 21,
  StationServices = 23,
  FindExtension = 36,
  CallExtension = 37,
  CloseFile = 66,
  ReadFile = 72,
  WriteFile = 73,
  Negotiate = 97,
  NegotiatePacketSize = 98,
  DirectoryServices = 104,
};

using Fragments = std::span<const NCFRAGMENT>;

// The most pieces that a request may have, and the most that its reply may have.
constexpr uint32_t kMaxWRQFragments = 4;

constexpr uint32_t kSessionKeySize = 8;

}  // namespace vtx
