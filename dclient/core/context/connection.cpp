#include "dclient/core/context/connection.h"

#include "comm/connection/pool.h"
#include "comm/connection/properties.h"
#include "dsutil/output.h"

namespace vtx {
namespace {

int32_t indexOf(IdentityHandle identity, int32_t& index) {
  index = kNoIdentity;
  return identity == VTX_NO_HANDLE ? 0 : NCGetIdentityReference(identity, &index);
}

int32_t duplicateHandle(IdentityHandle identity, IdentityHandle& copy) {
  copy = VTX_NO_HANDLE;
  return identity == VTX_NO_HANDLE ? 0 : NCDuplicateIdentityHandle(identity, &copy);
}

int32_t setIdentity(DContext& context, IdentityHandle identity) {
  int32_t newIndex = kNoIdentity;
  int32_t oldIndex = kNoIdentity;
  VTX_TRY(indexOf(identity, newIndex));
  VTX_TRY(indexOf(context.identity, oldIndex));
  if (newIndex == oldIndex) return 0;

  IdentityHandle own = VTX_NO_HANDLE;
  VTX_TRY(duplicateHandle(identity, own));
  if (oldIndex != kNoIdentity) {
    // The old index may soon be another identity's.
    NCDecIdentityConnUseCount(std::exchange(context.countedIdentity, kNoIdentity));
    NCCloseIdentity(context.identity);
    NCCloseIdentity(std::exchange(context.credentialIdentity, VTX_NO_HANDLE));
  }
  context.identity = own;
  return 0;
}

int32_t copyIdentity(const DContext& source, DContext& target) {
  IdentityHandle credential = VTX_NO_HANDLE;
  VTX_TRY(duplicateHandle(source.credentialIdentity, credential));
  const int32_t error = setIdentity(target, source.identity);
  if (error == 0) std::swap(credential, target.credentialIdentity);
  NCCloseIdentity(credential);
  return error;
}

int32_t openLocalOnly(DContext& context, int32_t connectionNumber) {
  int32_t identity = kNoIdentity;
  VTX_TRY(identityIndex(context, identity));
  const uint32_t flags = CONN_LOCAL |
                         bitsIf(context.has(CTX_HOST_DISCONNECTS), CONN_HOST_DISCONNECTS) |
                         bitsIf(context.hasSecurity(CTXS_HOST_TCB), CONN_HOST_TCB);
  ConnHandle connection = VTX_NO_HANDLE;
  VTX_TRY(NCAllocLocalOnlyConn(connectionNumber, context.module, flags, identity, &connection));
  context.connection = connection;
  context.countedIdentity = identity;
  return 0;
}

}  // namespace

int32_t identityIndex(const DContext& context, int32_t& index) {
  return indexOf(context.identity, index);
}

int32_t bindConnection(DContext& context) {
  VTX_TRY(NCSetConnectionIdentity(context.connection, context.identity));
  return identityIndex(context, context.countedIdentity);
}

void releaseConnection(DContext& context, bool endNow) {
  if (context.connection == VTX_NO_HANDLE) return;
  NCDisconnect(std::exchange(context.connection, VTX_NO_HANDLE),
               std::exchange(context.countedIdentity, kNoIdentity), endNow);
}

int32_t PeerAddress::readFrom(ConnHandle connection) {
  return NCGetConnectionTransport(connection, &type_, size32(bytes_), &length_, bytes_.data());
}

}  // namespace vtx

using namespace vtx;

int32_t DCGetContextIdentity(ContextHandle handle, IdentityHandle* identity) {
  return withContext(handle,
                     [&](const DContext& context) { setIfWanted(identity, context.identity); });
}

int32_t DCGetContextCredIdentity(ContextHandle handle, IdentityHandle* identity) {
  return withContext(
      handle, [&](const DContext& context) { setIfWanted(identity, context.credentialIdentity); });
}

int32_t DCGetContextIdentityReference(ContextHandle handle, int32_t* index) {
  return withContext(handle, [&](const DContext& context) {
    return index != nullptr ? identityIndex(context, *index) : 0;
  });
}

int32_t DCSetContextIdentity(ContextHandle handle, IdentityHandle identity) {
  return withContext(handle, [&](DContext& context) { return setIdentity(context, identity); });
}

int32_t DCDuplicateContextIdentity(ContextHandle source, ContextHandle target) {
  return withContext(source, [&](const DContext& from) {
    return withContext(target, [&](DContext& to) { return copyIdentity(from, to); });
  });
}

int32_t DCGetContextInfo(ContextHandle handle, OVP_ModHandle_t** module, ConnHandle* connection) {
  return withContext(handle, [&](const DContext& context) {
    setIfWanted(module, context.module);
    setIfWanted(connection, context.connection);
  });
}

int32_t DCGetContextRemoteInfo(ContextHandle handle, int32_t* connectionNumber,
                               int32_t* taskNumber) {
  setIfWanted(connectionNumber, kNoConnectionNumber);
  setIfWanted(taskNumber, kNoConnectionNumber);
  return withContext(handle, [&](const DContext& context) {
    if (context.connection == VTX_NO_HANDLE) return 0;
    int32_t number = 0;
    uint32_t task = 0;
    const int32_t error = NCGetConnectionInfo(context.connection, &number, &task, nullptr, nullptr);
    if (error != 0) return hasAny(NCConnectionFlags(context.connection), CONN_UNUSABLE) ? 0 : error;
    setIfWanted(connectionNumber, number);
    setIfWanted(taskNumber, static_cast<int32_t>(task));
    return 0;
  });
}

int32_t DCSetContextConnection(ContextHandle handle, ConnHandle connection) {
  return withContext(handle, [&](DContext& context) {
    if (context.connection != VTX_NO_HANDLE) return DSMakeError(ERR_INVALID_CONN_HANDLE);
    VTX_TRY(identityIndex(context, context.countedIdentity));
    context.connection = connection;
    return 0;
  });
}

int32_t DCForceContextLocal(ContextHandle handle, int32_t connectionNumber) {
  return withContext(handle, [&](DContext& context) {
    if (context.credentialIdentity != VTX_NO_HANDLE) return DSMakeError(ERR_INVALID_REQUEST);
    context.flags[CTX_SET_GENERAL] |= CTX_LOCAL_ONLY | CTX_LOCAL_SERVER;

    // The old connection goes last: it may be the one asked for, which its last release would end.
    const ConnHandle old = std::exchange(context.connection, VTX_NO_HANDLE);
    const int32_t oldIdentity = std::exchange(context.countedIdentity, kNoIdentity);
    const int32_t error =
        connectionNumber == kNoConnectionNumber ? 0 : openLocalOnly(context, connectionNumber);
    NCDisconnect(old, oldIdentity, false);
    return error;
  });
}
