// Bringing a tuned name up to date with what the connected server knows, after entries on its path
// may have been renamed.
#pragma once

#include "dclient/core/resolve/walk_pack.h"

// Asks for ever shorter beginnings of the pack's full tuned name until the server knows one, and
// puts the server's name for that in its place. ERR_ALL_REFERRALS_FAILED when it knows none.
VTX_API int32_t RefreshTuneThisConn(WALKPACK* pack);

// Reads an entry's tuned DN into the pack's `workName`, and its ENTRY_NUMBER_7.
VTX_API int32_t GetTunedDN(WALKPACK* pack, uint32_t entryID, uint32_t* state);

// ERR_DIFFERENT_TREE when the pack has a tree name that is not the connected server's.
VTX_API int32_t RNCheckSameTree(WALKPACK* pack);

namespace vtx {

// Splits the pack's full tuned name into `treeName`, which must be the connected server's, and a
// partial name in `workName`.
[[nodiscard]] int32_t takeTreeOffName(WALKPACK& pack);

}  // namespace vtx
