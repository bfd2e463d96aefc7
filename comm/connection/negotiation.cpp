/*
 * Settles with the server, in one or two Negotiate requests, whether packets are signed and how
 * large datagrams may be. propose() makes one round trip, and agree() repeats it when the server's
 * options differ from the client's. The outcome ends up in the connection's flags and, for
 * datagrams, in maxPacketSize.
 */
#include "comm/connection/negotiation.h"

#include "comm/connection/connection_trace.h"
#include "comm/connection/exchange.h"
#include "dsutil/wire/writer.h"

namespace vtx {
namespace {

constexpr uint8_t kOptionExtendedDatagrams = 0x01;
constexpr uint8_t kOptionSigning = 0x02;
constexpr uint8_t kOptionsCompared = 0x0F;

struct Terms {
  uint32_t packetSize = 0;
  uint8_t options = 0;
};

// Both packets hold a big-endian packet size and the options; the answer has two bytes between.
constexpr size_t kProposalSize = sizeof(uint16_t) + sizeof(Terms::options);
constexpr size_t kUnreadAnswerBytes = 2;
constexpr size_t kAnswerSize = kProposalSize + kUnreadAnswerBytes;

// A size of 546 and no options go out as 02 22 00; in the five bytes of the answer the size is at
// 0 and the options at 4.
int32_t propose(CONNECTION& connection, const Terms& ours, Terms& theirs) {
  std::array<uint8_t, kProposalSize> proposal;
  std::array<uint8_t, kAnswerSize> answer{};
  Writer{proposal}.be16(static_cast<uint16_t>(ours.packetSize)).u8(ours.options);

  const NCFRAGMENT request{proposal.data(), size32(proposal)};
  const NCFRAGMENT reply{answer.data(), size32(answer)};
  uint32_t length = 0;
  connection.request.function = number(WRQFunction::Negotiate);
  VTX_TRY(ConnRequest(&connection, 1, &request, 1, &reply, &length, true));

  // What a short answer leaves out reads as 0.
  Reader reader{answer.data(), length};
  theirs.packetSize = reader.be16();
  theirs.options = reader.skip(kUnreadAnswerBytes).u8();
  return 0;
}

// The client asks for no option, and takes up whichever the server wants.
int32_t agree(CONNECTION& connection, Terms& ours, Terms& theirs) {
  VTX_TRY(propose(connection, ours, theirs));
  // If the server answers 02 to the first 00, `ours` becomes 02 and is proposed again; the second
  // answer is not compared, but its packet size replaces the first.
  if (hasAny(ours.options ^ theirs.options, kOptionsCompared)) {
    ours.options |= theirs.options;
    VTX_TRY(propose(connection, ours, theirs));
  }
  connection.flags |= bitsIf(hasAny(ours.options, kOptionSigning), CONN_SIGNING);
  return 0;
}

// 0 on failure, which the caller raises to the smallest packet size.
uint32_t sendBufferSize(int socket) {
  uint32_t size = 0;
  socklen_t length = sizeof size;
  return getsockopt(socket, SOL_SOCKET, SO_SNDBUF, &size, &length) == 0 ? size : 0;
}

int32_t negotiateStream(CONNECTION& connection) {
  Terms ours;
  Terms theirs;
  return agree(connection, ours, theirs);
}

int32_t negotiateDatagrams(CONNECTION& connection) {
  Terms ours{std::max(sendBufferSize(connection.socket.get()), kSmallestPacketSize)};
  Terms theirs;
  VTX_TRY(agree(connection, ours, theirs));
  // With 8192 offered, an answer of 1400 gives 1400, and a missing one, read as 0, gives 546.
  // std::clamp needs its bounds in order, which the std::max above ensures.
  connection.maxPacketSize = std::clamp(theirs.packetSize, kSmallestPacketSize, ours.packetSize);
  connection.flags |= bitsIf(!hasAny(ours.options, kOptionExtendedDatagrams), CONN_BASIC_DATAGRAMS);
  return 0;
}

}  // namespace

int32_t negotiate(CONNECTION& connection) {
  const bool stream = connection.isStream();
  const int32_t error = stream ? negotiateStream(connection) : negotiateDatagrams(connection);
  if (error != 0) {
    traceConnection(stream ? "TCP: Negotiate WRQ signing to %*.*a %E."
                           : "UDP: Negotiate packet size and WRQ signing to %*.*a %E.",
                    connection.address(), error);
  }
  return error;
}

}  // namespace vtx
