#pragma once

#include "dclient/core/resolve/walk_pack.h"

namespace vtx {

// Ends a resolve whose walk has found the entry: stays on the server that answered if that will do,
// else moves to the first of the entry's replicas that does, and sets the context's entry ID.
// `referrals` lie in the pack's reply.
[[nodiscard]] int32_t chooseReplica(WALKPACK& pack, uint32_t entryID, uint32_t referralCount,
                                    ByteView referrals);

// The buffer of a request for an entry's ID alone.
constexpr uint32_t kNameToIDBufferSize = 2048;

}  // namespace vtx
