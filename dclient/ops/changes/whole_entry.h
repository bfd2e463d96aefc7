// Changes to the current entry as a whole, each of one short request.
#pragma once

#include "vtx/changes.h"

VTX_API decltype(DDCModifyRDN) DCModifyRDN;
VTX_API decltype(DDCRemoveEntry) DCRemoveEntry;
VTX_API decltype(DDCRemoveSubtree) DCRemoveSubtree;
VTX_API decltype(DDCMutateEntry) DCMutateEntry;
VTX_API decltype(DDCResendEntry) DCResendEntry;
VTX_API decltype(DDCMergeEntries) DCMergeEntries;
VTX_API decltype(DDCSetReplicaPointer) DCSetReplicaPointer;
