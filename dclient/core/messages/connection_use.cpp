#include "dclient/core/messages/connection_use.h"

#include "comm/connection/properties.h"
#include "comm/ncbsock/host_process.h"
#include "comm/transport/parameters.h"

namespace vtx {
namespace {

// A time-out that stays with the connection after the request.
constexpr uint32_t kLastingTimeOut = 0xFFFFFFFF;

int32_t prepare(const DContext& context) {
  if (context.timeOut != 0) {
    VTX_TRY(NCSetConnectionParm(context.connection, PARM_TIMEOUT_CEILING,
                                static_cast<int32_t>(context.timeOut)));
  }
  if (!context.hasSecurity(CTXS_TLS) || !tlsAvailable()) return 0;
  VTX_TRY(
      NCSetSecurityInfo(context.connection, context.security.kind, context.security.data.get()));
  return NCSetConnectionFlags(context.connection, CONN_TLS_WANTED, 0);
}

}  // namespace

ConnectionUse::ConnectionUse(const DContext& context)
    : connection_(context.connection), timeOut_(context.timeOut), error_(prepare(context)) {}

ConnectionUse::~ConnectionUse() {
  if (timeOut_ != 0 && timeOut_ != kLastingTimeOut)
    NCSetConnectionParm(connection_, PARM_TIMEOUT_CEILING, 0);
}

}  // namespace vtx
