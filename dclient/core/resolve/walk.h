// Walking the tree from server to server, until one answers for the pack's entry. Its reply is then
// in the pack, and the context is connected to it.
#pragma once

#include "dclient/core/resolve/walk_pack.h"

// Starts from the pack's hint or the context's connection, and then from every other server that
// can be found.
VTX_API int32_t DCWalkTree(WALKPACK* pack);

// Starts from the context's connection alone.
VTX_API int32_t DCWalkTreeFromConnection(WALKPACK* pack);

// 0 for an error after which another server may do better, else 1.
VTX_API int32_t IsErrorToStopWalking(int32_t error);
