// Scatter/gather lists, and what became of sending or receiving one.
#pragma once

#include <sys/uio.h>

#include <span>

#include "dsutil/bytes.h"

namespace vtx {

using Pieces = std::span<const iovec>;

// The list is never written through when it is sent, although iovec cannot say so.
inline iovec piece(ByteView bytes) { return {const_cast<uint8_t*>(bytes.data()), bytes.size()}; }

inline ByteSpan bytesOf(const iovec& entry) { return byteSpan(entry.iov_base, entry.iov_len); }

inline size_t totalLength(Pieces pieces) {
  size_t total = 0;
  for (const iovec& entry : pieces) total += entry.iov_len;
  return total;
}

struct [[nodiscard]] Transfer {
  size_t bytes = 0;  // moved, also when an error followed
  int error = 0;     // an errno value
};

}  // namespace vtx
