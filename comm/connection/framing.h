// Packets as scatter/gather lists: the connection's header images round the caller's fragments,
// which are not copied. The caller of these holds the connection's lock.
#pragma once

#include "comm/wrq/packet.h"
#include "comm/wrq/piece_list.h"

struct CONNECTION;

namespace vtx {

// The next request of a connection and the room for its reply. The lists point into the connection
// and hold until its next exchange.
struct PacketLayout {
  // ERR_INVALID_PARAMETER for too many fragments, ERR_INSUFFICIENT_BUFFER when either packet would
  // be larger than the connection allows.
  [[nodiscard]] int32_t build(CONNECTION& connection, Fragments payload, Fragments room);

  // What follows the headers in either list.
  Pieces requestBody() const { return request.pieces().subspan(stream ? 2 : 1); }
  Pieces replyBody() const { return reply.pieces().subspan(stream ? 2 : 1); }

  // The bytes of the reply list before its body. On a stream the list has room for a signature
  // whether or not one comes.
  uint32_t replyHeaderBytes() const {
    return (stream ? sizeof(WRQStreamReplyHeader) : 0) + sizeof(WRQReplyHeader);
  }

  PieceList request;
  PieceList reply;
  uint32_t maxReplyLength = 0;
  uint32_t payloadRoom = 0;
  bool signs = false;
  bool stream = false;
};

}  // namespace vtx

// PacketLayout for a host. The counts come in as those of the fragments and go out as those of the
// lists, which need room for 6 and 8 entries.
VTX_API int32_t InitWSReqRspFrags(CONNECTION* connection, const NCFRAGMENT* request,
                                  uint32_t* requestCount, const NCFRAGMENT* reply,
                                  uint32_t* replyCount, iovec* requestList, iovec* replyList,
                                  uint32_t* requestTotal, uint32_t* replyTotal, bool* signs,
                                  bool* stream);

// Reads one frame into a reply list, and drops what the list has no room for. `*received` counts
// the bytes of the list up to the last one stored; it is 0 when no frame began within the time-out.
// After an error the stream is out of step; ERR_INVALID_RESPONSE says that it held no frame.
VTX_API int32_t RecvStream(int socket, const iovec* list, uint32_t count, uint32_t* received,
                           bool signs, uint32_t timeoutMs, CONNECTION* connection);
