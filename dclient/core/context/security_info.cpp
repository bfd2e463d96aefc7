#include "dclient/core/context/security_info.h"

#include "comm/connection/properties.h"
#include "dclient/core/context/context.h"
#include "dclient/core/context/properties.h"
#include "dsutil/names/translate.h"
#include "dsutil/output.h"

namespace vtx {

int32_t SecurityInfo::assign(uint32_t sourceKind, const void* source) {
  if (sourceKind > SECURITY_INFO_CA_FILE) return DSMakeError(ERR_UNKNOWN_REQUEST);
  Owned<void> copy;
  if (sourceKind != SECURITY_INFO_NONE) {
    if (source == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
    copy = copyBlock(source, sourceKind == SECURITY_INFO_NAMES
                                 ? sizeof(ConnSecurityInfo)
                                 : std::strlen(static_cast<const char*>(source)) + 1);
    VTX_TRY(allocated(copy));
  }
  *this = {sourceKind, std::move(copy)};
  return 0;
}

namespace {

// The certificate cache knows a server by its typeless dot name.
void normalizeServerDN(const ConnSecurityInfo& given, ConnSecurityInfo& kept) {
  if (translateDN(given.serverDN, nullptr, kept.serverDN, TypelessDotDelims) != 0) {
    std::memcpy(kept.serverDN, given.serverDN, sizeof kept.serverDN);
  }
}

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t DCSetSecurityInfo(ContextHandle handle, uint32_t kind, const void* info) {
  return withContext(handle, [&](DContext& context) {
    VTX_TRY(context.security.assign(kind, info));
    if (kind == SECURITY_INFO_NAMES) {
      normalizeServerDN(*static_cast<const ConnSecurityInfo*>(info),
                        *static_cast<ConnSecurityInfo*>(context.security.data.get()));
    }
    return 0;
  });
}

int32_t DCGetSecurityInfo(ContextHandle handle, uint32_t* kind, void** info) {
  return withContext(handle, [&](const DContext& context) {
    SecurityInfo copy;
    VTX_TRY(copy.assign(context.security.kind, context.security.data.get()));
    setIfWanted(kind, copy.kind);
    if (info != nullptr && copy.data) *info = copy.data.release();
    return 0;
  });
}

int32_t DCCheckConnSecurity(ContextHandle handle) {
  return withContext(handle, [](const DContext& context) {
    uint32_t flags = 0;
    VTX_TRY(NCGetConnectionInfo(context.connection, nullptr, nullptr, &flags, nullptr));
    const bool exempt = !hasAny(flags, CONN_AUTHENTICATED) || hasAny(flags, CONN_LOCAL);
    return exempt || hasAll(flags, requiredProtection(context))
               ? 0
               : DSMakeError(ERR_INVALID_CONN_HANDLE);
  });
}
