#pragma once

#include "comm/wrq/functions.h"
#include "vtx/types.h"

// Sends one request and waits for its reply, each in up to kMaxWRQFragments pieces. `replyLength`
// may be null; it counts payload only, and never more than the reply pieces hold. A completion code
// of the server comes back as its directory error, with the reply delivered.
//
// After ERR_TRANSPORT_FAILURE or ERR_TLS_FAILURE the connection is of no further use.
VTX_API int32_t NCRequest(ConnHandle handle, uint8_t function, uint32_t requestCount,
                          const NCFRAGMENT* request, uint32_t replyCount, const NCFRAGMENT* reply,
                          uint32_t* replyLength);

namespace vtx {

// That a request must travel through TLS, to a server that passes the given security information.
struct TlsDemand {
  uint32_t kind;
  const void* data;
};

// NCRequest, with `tls` (which may be null) taking effect in the same step. Setting CONN_TLS_WANTED
// beforehand is not as good on a shared connection: another holder could clear it in between.
[[nodiscard]] int32_t requestOn(ConnHandle handle, const TlsDemand* tls, uint8_t function,
                                Fragments request, Fragments reply, uint32_t* replyLength);

}  // namespace vtx
