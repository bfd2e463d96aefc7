/*
 * Carries one request and its reply over a connection, one at a time for each connection. The
 * handle is pinned, the connection's lock is taken, TLS is brought in line with what is wanted,
 * and then ConnRequest does the exchange. NCRequest is the same path without a TLS demand.
 */
#include "comm/connection/request.h"

#include "comm/connection/exchange.h"
#include "comm/connection/table.h"
#include "comm/connection/tls_switch.h"
#include "comm/statistics/interactions.h"
#include "dsutil/output.h"

using namespace vtx;

int32_t vtx::requestOn(ConnHandle handle, const TlsDemand* tls, uint8_t function, Fragments request,
                       Fragments reply, uint32_t* replyLength) {
  // Set first, so that an early return leaves a length of 0.
  setIfWanted(replyLength, 0);
  const ConnectionRef connection = pinConnection(handle);
  if (!connection) return DSMakeError(ERR_INVALID_CONN_HANDLE);
  VTX_TRY(checkUsable(*connection));

  // The request before this one may break the connection while this one waits.
  const Lock lock{connection->lock};
  VTX_TRY(checkUsable(*connection));

  const auto task = static_cast<uint8_t>(handleSlot(handle));
  // This runs under the same lock as the exchange below, so no other request can slip in between.
  VTX_TRY(alignTls(*connection, task, tls));
  connection->request.function = function;
  connection->request.task = task;
  const int32_t result = ConnRequest(connection.get(), size32(request), request.data(),
                                     size32(reply), reply.data(), replyLength, false);
  // A completion code from the server counts as failed here, even though its reply was delivered.
  UpdateTimeStat(connection->interaction, result == 0 ? INTERACTION_ANSWERED : INTERACTION_FAILED);
  // A waiting broadcast is fetched while the lock is still held, and its result then becomes that
  // of the call.
  return result == 0 && connection->broadcastWaiting ? GetBroadcastMessage(connection.get())
                                                     : result;
}

int32_t NCRequest(ConnHandle handle, uint8_t function, uint32_t requestCount,
                  const NCFRAGMENT* request, uint32_t replyCount, const NCFRAGMENT* reply,
                  uint32_t* replyLength) {
  return requestOn(handle, nullptr, function, {request, requestCount}, {reply, replyCount},
                   replyLength);
}
