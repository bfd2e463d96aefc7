// One request and its reply on one connection, whose lock the caller holds.
#pragma once

#include <atomic>

#include "comm/wrq/packet.h"

struct CONNECTION;

// A host sets this to have every acknowledgement traced, and not just each fifth.
VTX_API int32_t traceRIPs;

// Sends the packet that the connection's request header describes, and waits for its reply: through
// acknowledgements, strays and, for as many tries as the connection allows, silence.
// ERR_TRANSPORT_FAILURE breaks the connection. `replyLength` may be null.
//
// A failure also puts the address into the bad address cache, unless the server was heard to talk
// nonsense; during a `setUp` exchange even then.
VTX_API int32_t ConnRequest(CONNECTION* connection, uint32_t requestCount,
                            const NCFRAGMENT* request, uint32_t replyCount, const NCFRAGMENT* reply,
                            uint32_t* replyLength, bool setUp);

// Sets the wait for the next reply; unless `forced`, to at most the connection's ceiling.
VTX_API int32_t ConnSetReceiveTimeOut(CONNECTION* connection, uint32_t milliseconds, bool forced);

// Takes the time since a TMHiResTime mark off a wait, but always leaves a little.
VTX_API int32_t SetDeltaConnectionTimeout(CONNECTION* connection, uint32_t markSeconds,
                                          uint32_t markMilliseconds, uint32_t* remainingMs);

// Fetches and drops the message that the server holds for the connection.
VTX_API int32_t GetBroadcastMessage(CONNECTION* connection);

// Drops the next datagram; ERR_CONNECTION_TIMED_OUT when none is waiting.
VTX_API int32_t DiscardPacket(CONNECTION* connection);

// The directory error for a completion code.
VTX_API int32_t NCMakeRemoteError(uint32_t completionCode);

namespace vtx {

// While this is set, exchanges with other hosts fail before they send or wait again.
extern std::atomic<bool> shuttingDown;

// The wait for a server that has let the normal time-out pass. 0 quadruples the last wait instead.
constexpr uint32_t kDefaultForcedTimeoutMs = 300'000;
extern std::atomic<uint32_t> forcedTimeoutMs;

void restoreReceiveTimeout(CONNECTION& connection);

// How long a step that cannot be tried again may take, such as a send or a handshake.
uint32_t patienceMs(const CONNECTION& connection);

// The exchange of a packet without payload that creates, destroys or switches the connection.
[[nodiscard]] int32_t exchangeControlPacket(CONNECTION& connection, PacketType type);

}  // namespace vtx
