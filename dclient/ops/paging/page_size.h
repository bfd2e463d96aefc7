// The reply room that a paged verb offers the server.
#pragma once

#include <algorithm>
#include <cstdint>

namespace vtx {

// For the lists of entries and of partitions.
constexpr uint32_t kListPageSize = 16384;

// The others add room for the reply's own fields to what the caller asks for, up to a limit.
constexpr uint32_t kPageOverhead = 512;
constexpr uint32_t kMaxCallbackPageSize = 65504;
constexpr uint32_t kMaxContinuedPageSize = 65472;

constexpr uint32_t callbackPageSize(uint32_t wanted) {
  return std::min(wanted, kMaxCallbackPageSize - kPageOverhead) + kPageOverhead;
}
constexpr uint32_t continuedPageSize(uint32_t wanted) {
  return std::min(wanted, kMaxContinuedPageSize - kPageOverhead) + kPageOverhead;
}

}  // namespace vtx
