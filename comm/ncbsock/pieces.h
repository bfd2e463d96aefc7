// Scatter/gather lists, and what became of sending or receiving one.
#pragma once

#include <sys/uio.h>

#include <span>

#include "dsutil/memory/scratch.h"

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

// What is left of a list that is moved in several steps. The list itself is not changed.
class PieceCursor {
 public:
  // Covers the first `limit` bytes. ENOBUFS when a long list gets no memory.
  [[nodiscard]] int start(Pieces pieces, size_t limit = SIZE_MAX);
  void advance(size_t bytes);

  // None of these pieces is empty.
  std::span<iovec> rest() const { return rest_; }
  bool done() const { return rest_.empty(); }

 private:
  Scratch<iovec, 16> copy_;
  std::span<iovec> rest_;
};

// A caller's limit on a receive, for which a negative number means none.
inline size_t receiveLimit(int32_t limit) { return limit < 0 ? SIZE_MAX : limit; }

struct [[nodiscard]] Transfer {
  size_t bytes = 0;  // moved, also when an error followed
  int error = 0;     // an errno value
};

// An outcome as callers in C get it: 0, or -1 with errno.
int32_t resultWithErrno(int error);
int32_t resultWithErrno(Transfer transfer, uint32_t* bytes);

}  // namespace vtx
