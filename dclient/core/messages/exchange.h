// Sending a context's requests: directory verbs, and single WRQ packets.
#pragma once

#include "dsutil/bytes.h"
#include "vtx/request.h"

// A host's own agent. It gets the verb's fragments without any header, and returns the completion
// code.
using LocalAgentFunction = int32_t (*)(int32_t connectionNumber, int32_t taskNumber,
                                       uint32_t messageFlags, uint32_t verb, uint32_t requestCount,
                                       const NCFRAGMENT* request, uint32_t replyCount,
                                       const NCFRAGMENT* reply, uint32_t* replyLength);

// While one is set, verbs for the server in this process go to it and not to the network.
VTX_API LocalAgentFunction LocalAgentShortcut;
VTX_API void DCSetLocalAgentShortcut(LocalAgentFunction agent);

// How many replies failed their checksum.
VTX_API uint32_t ClientCRCErrors;

VTX_API decltype(DDCRequest) DCRequest;
VTX_API decltype(DDCWRQRequest) DCWRQRequest;
VTX_API decltype(DDCWRQRequestEx) DCWRQRequestEx;

// DCRequest with up to four pieces each way (else ERR_FATAL).
VTX_API int32_t DCFragRequest(ContextHandle handle, uint32_t verb, uint32_t requestCount,
                              const NCFRAGMENT* request, uint32_t replyCount,
                              const NCFRAGMENT* reply, uint32_t* replyLength);

// Agrees on another maximum packet size for the context's connection.
VTX_API int32_t DCWRQNegotiatePacketSize(ContextHandle handle, uint32_t proposed,
                                         uint32_t* accepted);

// The entry that is logged in on one of the server's connections. Without `entryID` the request
// only makes the server look it up afresh.
VTX_API int32_t NCGetConnectionEntryID(ConnHandle connection, int32_t connectionNumber,
                                       uint32_t* entryID);

namespace vtx {

// Only the pieces of a reply are ever written to.
inline NCFRAGMENT fragmentOf(ByteView bytes) {
  return {const_cast<uint8_t*>(bytes.data()), size32(bytes)};
}

}  // namespace vtx
