/*
 * Keeps at most one entry per thread: add() updates the calling thread's own, while take() hands
 * out the last entry, whichever thread gave it.
 */
#include "comm/connection/pending_verifications.h"

namespace vtx {

int32_t PendingVerifications::add(uint32_t kind, const void* data) {
  if (kind == SECURITY_INFO_NONE) return 0;
  for (auto& [thread, earlier] : entries_) {
    if (!pthread_equal(thread, pthread_self())) continue;
    return kind == SECURITY_INFO_NAMES ? DSMakeError(ERR_INVALID_REQUEST)
                                       : earlier.assign(kind, data);
  }
  // Filled before it is pushed, so a failed assign() leaves no entry behind.
  Verification verification;
  VTX_TRY(verification.assign(kind, data));
  return entries_.push({pthread_self(), std::move(verification)});
}

Verification PendingVerifications::take() {
  if (empty()) return {};
  Verification taken = std::move(entries_.back().verification);
  entries_.erase(&entries_.back());
  return taken;
}

}  // namespace vtx
