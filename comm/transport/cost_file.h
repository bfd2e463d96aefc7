// Fixed costs that an administrator gives to addresses in refaddrcost.vtx, one a line:
//
//   tcp:10.1.2.3 25          port 524
//   tcp:10.1.2.3:0 25        every port
//   tcp6:[fe80::1]:1524 40
//
// The list changes only while the connection layer starts and stops, so it has no lock.
#pragma once

#include "vtx/address.h"

// Loads the file from the configuration directory, unless a list is loaded already. A missing file
// is no error.
VTX_API void SetAddrRefCost();

// The cost on the first line that matches a TCP or TCP6 address; otherwise 0.
VTX_API int32_t AddrForCost(TransportType type, const void* address);

// Splits a line in place: `*protocol` and `*address` point into it. Returns 0, or -1 for an empty
// line or a comment.
VTX_API int32_t ParseACLine(char* line, char** protocol, char** address, int32_t* port,
                            int32_t* cost);

namespace vtx {

void freeAddressCosts();

}  // namespace vtx
