// The codes of the password manager as directory errors.
#include "dclient/auth/password_manager.h"
#include "dsutil/error.h"

namespace {

struct Translation {
  int32_t code;
  int32_t error;
};

constexpr Translation kTranslations[] = {
    {-1698, ERR_FAILED_AUTHENTICATION}, {-1688, ERR_MAXIMUM_LOGINS_EXCEEDED},
    {-1686, ERR_OPERATION_FAILED},      {-1681, ERR_TRANSPORT_FAILURE},
    {-1679, ERR_CANNOT_GO_REMOTE},      {-1676, ERR_FAILED_AUTHENTICATION},
    {-1673, ERR_INVALID_REQUEST},       {-1671, ERR_BAD_LOGIN_TIME},
    {-1669, ERR_BAD_STATION_NUMBER},    {-1668, ERR_LOGIN_LOCKOUT},
    {-1667, ERR_LOG_ACCOUNT_EXPIRED},   {-1659, ERR_ACCESS_DENIED},
    {-1647, ERR_FAILED_AUTHENTICATION}, {-1646, ERR_BINDERY_LOCKED},
    {-1645, ERR_BINDERY_LOCKED},        {-1644, ERR_BINDERY_LOCKED},
    {-1642, ERR_FAILED_AUTHENTICATION}, {-1639, ERR_INVALID_REQUEST},
    {-1636, ERR_INVALID_REQUEST},       {-1635, ERR_INSUFFICIENT_BUFFER},
    {-1633, ERR_INSUFFICIENT_BUFFER},   {-1632, ERR_INVALID_REQUEST},
};

struct Range {
  int32_t lowest;
  int32_t highest;
};

// The directory's own errors, and those codes of the manager's that callers know.
constexpr Range kPassedOn[] = {
    {-799, -1},       {-6999, -6001},   {-2210, -2210},
    {-16021, -16000}, {-16043, -16034}, {-16055, -16055},
};

}  // namespace

int32_t MapKTVToDSErr(int32_t code) {
  for (const Translation& row : kTranslations) {
    if (row.code == code) return DSMakeError(row.error);
  }
  for (const Range& range : kPassedOn) {
    if (code >= range.lowest && code <= range.highest) return code;
  }
  return DSMakeError(ERR_SYSTEM_FAILURE);
}
