// Moving the bytes of a stream in pieces, each straight between the socket and the caller's buffer.
#pragma once

#include <algorithm>

#include "dsutil/bytes.h"
#include "dsutil/error.h"

namespace vtx {

// The most bytes that one request can move at an offset.
using PieceLimit = uint32_t (*)(uint32_t offset);

inline int32_t checkStreamRange(uint32_t offset, uint32_t count, const void* bytes) {
  const bool valid =
      uint64_t{offset} + count <= uint64_t{UINT32_MAX} + 1 && (bytes != nullptr || count == 0);
  return valid ? 0 : DSMakeError(ERR_INVALID_PARAMETER);
}

// Calls read(offset, room, got) until the buffer is full or a piece comes short. `total` counts
// what was read, also after an error.
template <class Read>
int32_t readPieces(uint32_t offset, ByteSpan buffer, PieceLimit limit, uint32_t& total, Read read) {
  for (total = 0; total < buffer.size();) {
    const uint32_t wanted = std::min(size32(buffer) - total, limit(offset + total));
    uint32_t got = 0;
    VTX_TRY(read(offset + total, buffer.subspan(total, wanted), got));
    total += got;
    if (got < wanted) break;
  }
  return 0;
}

// Calls write(offset, piece) for all of the data; no data is one empty piece, which truncates.
template <class Write>
int32_t writePieces(uint32_t offset, ByteView data, PieceLimit limit, uint32_t& total,
                    Write write) {
  total = 0;
  do {
    const uint32_t length = std::min(size32(data) - total, limit(offset + total));
    VTX_TRY(write(offset + total, data.subspan(total, length)));
    total += length;
  } while (total < data.size());
  return 0;
}

// A reply is a count of `countSize` bytes, then the bytes that it counts.
inline int32_t checkReadReply(uint32_t replyLength, uint32_t countSize, uint32_t count,
                              ByteView room) {
  const bool valid = count <= room.size() && replyLength >= countSize + count;
  return valid ? 0 : DSMakeError(ERR_INVALID_RESPONSE);
}

}  // namespace vtx
