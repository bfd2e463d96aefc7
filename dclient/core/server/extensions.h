#pragma once

#include "vtx/extensions.h"

VTX_API decltype(DDCWRQXGetInfoByName) DCWRQXGetInfoByName;
VTX_API decltype(DDCWRQXRequest) DCWRQXRequest;

// A request to an extension in the form that takes several packets, from and to any number of
// pieces. On success the length of each reply piece becomes that of the bytes it has received.
VTX_API int32_t FraggedWRQXRequest(ConnHandle connection, uint32_t extension, uint32_t requestCount,
                                   const NCFRAGMENT* request, uint32_t replyCount,
                                   NCFRAGMENT* reply, uint32_t* replyLength);
