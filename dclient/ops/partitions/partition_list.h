#pragma once

#include "vtx/partitions.h"

VTX_API decltype(DDCListPartitionsToCB) DCListPartitionsToCB;
VTX_API decltype(DDCListPartitionsToBuffer) DCListPartitionsToBuffer;
VTX_API decltype(DDCGetPartitionInfo) DCGetPartitionInfo;
