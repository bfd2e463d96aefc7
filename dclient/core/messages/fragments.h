// Carrying one message of any size, and its reply, in the packets of a connection.
#pragma once

#include "dclient/core/messages/connection_use.h"
#include "dsutil/number.h"

namespace vtx {

// The first byte of a WRQFunction::DirectoryServices request.
enum class DirectorySubfunction : uint8_t { Ping = 1, Fragment = 2 };

// What stands before the data of a reply packet: its length and the message's handle.
constexpr uint32_t kReplyPacketHeaderSize = 8;

// A packet has one piece for its header, which leaves this many for the message.
constexpr uint32_t kMaxSlices = 3;

uint64_t totalLength(Fragments fragments);

struct MessageProgress {
  uint32_t received = 0;
  // A server that refuses a message may answer before it has all of it.
  bool sentAll = false;
};

// Nothing is copied: packets point into the fragments. `packetSize` is the payload that fits one
// packet, and `reply` has at most kMaxSlices fragments, since one packet may span them all.
[[nodiscard]] int32_t exchangeMessage(const ConnectionUse& connection, uint32_t packetSize,
                                      Fragments request, Fragments reply,
                                      MessageProgress& progress);

}  // namespace vtx
