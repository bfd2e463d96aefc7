// The names of trees.
#pragma once

#include "vtx/address.h"
#include "vtx/trees.h"

VTX_API decltype(DDCListDirectoriesToCB) DCListDirectoriesToCB;
VTX_API decltype(DDCListDirectoriesToBuffer) DCListDirectoriesToBuffer;

// Suggests to the connected server that the tree has a new name, with `source` as the addresses
// that go with it. Those of `recipient` are only traced.
VTX_API int32_t DCSuggestNewTreeName(ContextHandle context, const Referral* source,
                                     const Referral* recipient);
