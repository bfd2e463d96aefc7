// The server's side of the directory's requests, as a handler for a WrqServer. It puts messages
// together from their packets, checks their CRC, cuts replies to the size that the client offers,
// and answers pings. What is left to do is one whole verb at a time:
//
//   server.setHandler(verbLayer({}, [](WrqConnection&, const VerbRequest& request) {
//     return request.verb == Verb::Logout ? VerbReply{} : refusal(ERR_INVALID_REQUEST);
//   }));
#pragma once

#include "tests/support/verb_numbers.h"
#include "tests/support/wrq_server.h"
#include "vtx/errors.h"

namespace vtx::test {

inline constexpr uint8_t kWrqDirectory = 104;  // the function that carries verbs and pings

struct VerbRequest {
  Verb verb{};
  Bytes data;
  uint32_t replyRoom = 0;
  uint32_t flags = 0;  // of the message, without the one that announces the CRC
  bool crc = false;
};

struct VerbReply {
  Bytes data;
  int32_t code = 0;
  // Data beyond the request's reply room becomes ERR_INSUFFICIENT_BUFFER, unless this is set.
  bool overflows = false;
};

inline VerbReply refusal(int32_t code) { return {{}, code}; }

// Runs on the connection's thread. An exception counts as a violation of the client's.
using VerbHandler = std::function<VerbReply(WrqConnection&, const VerbRequest&)>;

struct VerbOptions {
  std::u16string treeName = u"TREE";  // these two are what a ping tells
  uint32_t build = 40000;
  bool knowsCrc = true;               // else the CRC form gets a bare ERR_INVALID_REQUEST
  size_t largestFragment = SIZE_MAX;  // of a reply, when that is less than the client offers
};

// Other WRQ functions are not supported.
WrqHandler verbLayer(VerbOptions options, VerbHandler handler);

}  // namespace vtx::test
