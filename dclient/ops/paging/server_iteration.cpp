#include "dclient/ops/paging/server_iteration.h"

namespace vtx {

int32_t ServerIteration::advance(Reader& reply) {
  if (const uint32_t handle = reply.u32(); reply.ok()) advance(handle);
  return reply.errorAs(ERR_INVALID_RESPONSE);
}

int32_t ServerIteration::checkProgress(bool pageHadResults) {
  idlePages_ = pageHadResults ? 0 : idlePages_ + 1;
  return more() && idlePages_ > kMaxIdlePages ? DSMakeError(ERR_INVALID_RESPONSE) : 0;
}

void ServerIteration::close() {
  if (more()) DCCloseIteration(context_, release(), number(verb_));
}

}  // namespace vtx
