// The bytes of WRQ, the request/reply protocol between the library and a server.
//
//   datagram        header, payload, [signature]
//   stream frame    frame header, [signature], header, payload
//
// Under GSS protection the payload stands between a header token and a trailer token.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "comm/wrq/functions.h"
#include "dsutil/bytes.h"
#include "vtx/types.h"

namespace vtx {

// Both bytes of each code are equal, so it has no byte order.
enum class PacketType : uint16_t {
  Create = 0x1111,
  Request = 0x2222,
  Destroy = 0x5555,
  EnterTls = 0x1212,
  LeaveTls = 0x1313,

  Reply = 0x3333,
  StillWorking = 0x9999,
  BroadcastWaiting = 0xBBBB,
  Watchdog = 0x3E3E,
};

struct [[gnu::packed]] WRQRequestHeader {
  PacketType type;
  uint8_t sequence;
  uint8_t connectionLow;
  uint8_t task;
  uint8_t connectionHigh;
  uint8_t function;
};
static_assert(sizeof(WRQRequestHeader) == 7);

struct WRQReplyHeader {
  PacketType type;
  uint8_t sequence;
  uint8_t connectionLow;
  uint8_t task;
  uint8_t connectionHigh;
  uint8_t completionCode;
  uint8_t status;

  int32_t connectionNumber() const { return connectionHigh << 8 | connectionLow; }
};
static_assert(sizeof(WRQReplyHeader) == 8);

// Either bit of a reply's status says that the server has given the connection up.
constexpr uint8_t kStatusConnectionDead = 0x01 | 0x10;

constexpr uint32_t kSignatureSize = 8;
using Signature = std::array<uint8_t, kSignatureSize>;
using FrameMagic = std::array<char, 4>;

constexpr FrameMagic kRequestMagic{'D', 'm', 'd', 'T'};
constexpr FrameMagic kReplyMagic{'t', 'W', 'r', 'Q'};
constexpr uint32_t kFrameVersion = 1;

class BigEndian32 {
 public:
  constexpr BigEndian32(uint32_t value = 0) : swapped_(__builtin_bswap32(value)) {}
  constexpr operator uint32_t() const { return __builtin_bswap32(swapped_); }

 private:
  uint32_t swapped_;
};

// The lengths in the two frame headers count whole frames.
struct WRQStreamHeader {
  FrameMagic magic = kRequestMagic;
  BigEndian32 length;
  BigEndian32 version = kFrameVersion;
  BigEndian32 maxReplyLength;
  Signature signature{};
};
static_assert(sizeof(WRQStreamHeader) == 24);

struct WRQStreamReplyHeader {
  FrameMagic magic{};
  BigEndian32 length;
  Signature signature{};
};
static_assert(sizeof(WRQStreamReplyHeader) == 16);

// The magic and the length, with which every frame from a server begins.
constexpr size_t kFramePrefixSize = offsetof(WRQStreamReplyHeader, signature);

template <class Header>
ByteSpan imageOf(Header& header) {
  return byteSpan(&header, sizeof header);
}

}  // namespace vtx
