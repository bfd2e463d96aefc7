#pragma once

#include <algorithm>

#include "dsutil/bytes.h"
#include "dsutil/host/events.h"
#include "dsutil/trace/trace.h"

namespace vtx {

// Hex dumps of whole messages. They are for a host's event system: the trace writer never prints
// their tag.
inline bool dumpsWanted() { return eventWanted(EVENT_CLIENT_BUFFERS); }

inline void dumpBytes(ByteView bytes) {
  constexpr size_t kPieceSize = 256;
  while (!bytes.empty()) {
    const ByteView piece = bytes.first(std::min(bytes.size(), kPieceSize));
    trace(TAG_HEX_DUMP, "%14C%*D", size32(piece), piece.data());
    bytes = bytes.subspan(piece.size());
  }
}

}  // namespace vtx
