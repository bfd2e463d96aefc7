#include "config/host/error_mapping.h"

#include <cerrno>
#include <cstdio>

#include "dsutil/error.h"
#include "dsutil/error_log.h"

namespace vtx {
namespace {

struct ErrnoMapping {
  int32_t errorNumber;
  int32_t error;
};

constexpr ErrnoMapping kErrnoMapTable[] = {
    {0, 0},
    {EOF, ERR_END_OF_STREAM},
    {EAGAIN, ERR_WOULD_BLOCK},
    {EACCES, ERR_NO_ACCESS},
    {EBADF, ERR_INVALID_FILE_HANDLE},
    {ETOOMANYREFS, ERR_TOO_MANY_REFERRALS},
    {EMFILE, ERR_INSUFFICIENT_SOCKETS},
    {ENOBUFS, ERR_INSUFFICIENT_BUFFER},
    {ENOSPC, ERR_HARD_IO_ERROR},
    {ETIMEDOUT, ERR_CONNECTION_TIMED_OUT},
    {EPIPE, ERR_REMOTE_FAILURE},
    {ENETUNREACH, ERR_UNKNOWN_TARGET},
    {ENETRESET, ERR_REMOTE_FAILURE},
    {ECONNRESET, ERR_REMOTE_FAILURE},
    {ECONNREFUSED, ERR_REMOTE_FAILURE},
    {EHOSTDOWN, ERR_REMOTE_FAILURE},
    {EHOSTUNREACH, ERR_REMOTE_FAILURE},
    {EREMOTE, ERR_REMOTE_FAILURE},
    {EFAULT, ERR_INVALID_PARAMETER},
    {EINVAL, ERR_INVALID_PARAMETER},
    {EISCONN, ERR_INVALID_PARAMETER},
    {ENOTCONN, ERR_INVALID_PARAMETER},
    {ENAMETOOLONG, ERR_INVALID_PARAMETER},
    {EDESTADDRREQ, ERR_INVALID_PARAMETER},
    {EMSGSIZE, ERR_INVALID_PARAMETER},
    {EPROTOTYPE, ERR_INVALID_PARAMETER},
    {ENOPROTOOPT, ERR_INVALID_PARAMETER},
    {EPROTONOSUPPORT, ERR_INVALID_PARAMETER},
    {ESOCKTNOSUPPORT, ERR_INVALID_PARAMETER},
    {ENOTSUP, ERR_INVALID_PARAMETER},
    {EPFNOSUPPORT, ERR_INVALID_PARAMETER},
    {EAFNOSUPPORT, ERR_INVALID_PARAMETER},
    {EADDRINUSE, ERR_INVALID_PARAMETER},
    {EADDRNOTAVAIL, ERR_INVALID_PARAMETER},
    {ENOENT, ERR_STREAM_NOT_FOUND},
};

// Defined for the lowest value too, which stays as it is.
int32_t negated(int32_t code) { return static_cast<int32_t>(0 - static_cast<uint32_t>(code)); }

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t ErrnoToDSError(int32_t errorNumber) {
  for (const ErrnoMapping& row : kErrnoMapTable) {
    if (row.errorNumber == errorNumber) return row.error;
  }
  err_warn("errno %d returned as %d", errorNumber, ERR_OS_ERROR);
  return DSMakeError(ERR_OS_ERROR);
}

int32_t DSToCXError(int32_t error) { return error < 0 ? negated(error) : error; }

int32_t CXToDSError(int32_t completionCode) {
  return completionCode > 0 ? negated(completionCode) : completionCode;
}
