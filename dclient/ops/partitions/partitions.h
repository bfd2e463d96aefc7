#pragma once

#include "vtx/partitions.h"

VTX_API decltype(DDCSplitPartition) DCSplitPartition;
VTX_API decltype(DDCJoinPartitions) DCJoinPartitions;
VTX_API decltype(DDCAbortPartitionOperation) DCAbortPartitionOperation;
VTX_API decltype(DDCRepairTimeStamps) DCRepairTimeStamps;
VTX_API decltype(DDCAddReplica) DCAddReplica;
VTX_API decltype(DDCChangeReplicaType) DCChangeReplicaType;
VTX_API decltype(DDCRemoveReplica) DCRemoveReplica;
VTX_API decltype(DDCCreateOrphanPartition) DCCreateOrphanPartition;
VTX_API decltype(DDCRemoveOrphanPartition) DCRemoveOrphanPartition;
VTX_API decltype(DDCRequestPartitionSync) DCRequestPartitionSync;
VTX_API decltype(DDCReceiveAllUpdates) DCReceiveAllUpdates;
VTX_API decltype(DDCSendAllUpdates) DCSendAllUpdates;
