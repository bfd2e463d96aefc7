#include "dclient/core/messages/connection_use.h"

#include "comm/connection/properties.h"
#include "comm/transport/parameters.h"
#include "config/host/error_mapping.h"

namespace vtx {
namespace {

// A time-out that stays with the connection after the request.
constexpr uint32_t kLastingTimeOut = 0xFFFFFFFF;

}  // namespace

ConnectionUse::ConnectionUse(const DContext& context)
    : connection_(context.connection), timeOut_(context.timeOut) {
  if (context.hasSecurity(CTXS_TLS)) tls_ = {context.security.kind, context.security.data.get()};
  if (timeOut_ != 0)
    error_ = NCSetConnectionParm(connection_, PARM_TIMEOUT_CEILING, static_cast<int32_t>(timeOut_));
}

ConnectionUse::~ConnectionUse() {
  if (timeOut_ != 0 && timeOut_ != kLastingTimeOut)
    NCSetConnectionParm(connection_, PARM_TIMEOUT_CEILING, 0);
}

int32_t ConnectionUse::exchange(uint8_t function, Fragments request, Fragments reply,
                                uint32_t* replyLength) const {
  VTX_TRY(error_);
  const int32_t result =
      requestOn(connection_, tls_ ? &*tls_ : nullptr, function, request, reply, replyLength);
  return forContext_ ? asDirectoryError(result) : result;
}

}  // namespace vtx
