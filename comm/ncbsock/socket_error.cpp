/*
 * Maps a reset and a timed-out connection to DSMakeError codes; 0 stays 0.
 */
#include "comm/ncbsock/socket_error.h"

#include <cerrno>

#include "dsutil/error.h"

int32_t SocketToDSError(int error) {
  if (error == ECONNRESET) return DSMakeError(ERR_REMOTE_FAILURE);
  if (error == ETIMEDOUT) return DSMakeError(ERR_CONNECTION_TIMED_OUT);
  return error;
}
