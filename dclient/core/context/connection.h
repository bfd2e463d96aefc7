// The identity and the connection that a context holds.
#pragma once

#include "dclient/core/context/context.h"
#include "dsutil/wire/referral.h"

VTX_API decltype(DDCGetContextIdentity) DCGetContextIdentity;
VTX_API decltype(DDCSetContextIdentity) DCSetContextIdentity;
VTX_API decltype(DDCDuplicateContextIdentity) DCDuplicateContextIdentity;
VTX_API decltype(DDCGetContextRemoteInfo) DCGetContextRemoteInfo;

// What these give stays the context's. Any output may be null.
VTX_API int32_t DCGetContextCredIdentity(ContextHandle handle, IdentityHandle* identity);
VTX_API int32_t DCGetContextIdentityReference(ContextHandle handle, int32_t* index);
VTX_API int32_t DCGetContextInfo(ContextHandle handle, OVP_ModHandle_t** module,
                                 ConnHandle* connection);

// Hands the context a connection that was opened for its module and identity.
// ERR_INVALID_CONN_HANDLE when it has one already.
VTX_API int32_t DCSetContextConnection(ContextHandle handle, ConnHandle connection);

// For a host: from now on requests go straight to its agent, as those of the given connection of
// its own server, or of none for -1.
VTX_API int32_t DCForceContextLocal(ContextHandle handle, int32_t connectionNumber);

namespace vtx {

// In place of the server's number of a connection or of a task on it: none is known, or none is
// wanted.
constexpr int32_t kNoConnectionNumber = -1;

// The table index of the context's identity; kNoIdentity when it has none.
[[nodiscard]] int32_t identityIndex(const DContext& context, int32_t& index);

// Binds the context's connection, which has no identity yet, to the context's identity.
[[nodiscard]] int32_t bindConnection(DContext& context);

// Leaves the context without a connection.
void releaseConnection(DContext& context, bool endNow = false);

// The address at the other end of a connection.
class PeerAddress {
 public:
  [[nodiscard]] int32_t readFrom(ConnHandle connection);
  AddressView view() const { return {type_, {bytes_.data(), length_}}; }

 private:
  TransportType type_ = 0;
  uint32_t length_ = 0;
  std::array<uint8_t, 128> bytes_;
};

}  // namespace vtx
