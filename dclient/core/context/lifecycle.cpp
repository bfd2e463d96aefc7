#include "dclient/core/context/lifecycle.h"

#include "comm/connection/pool.h"
#include "dclient/core/context/connection.h"
#include "dclient/core/context/naming.h"
#include "dclient/core/context/pending.h"
#include "dclient/core/context/scoped.h"
#include "dclient/core/context/table.h"
#include "dclient/core/server/connect.h"
#include "dsutil/host/module_path.h"
#include "dsutil/time/clock.h"
#include "dsutil/trace/trace.h"

using namespace vtx;

namespace {

void traceContext(const char* format, ContextHandle handle, const DContext& context) {
  if (!tracing()) return;
  trace(TAG_VCLN, format, handle, context.identity, context.connection,
        ModulePath{context.module}.text());
}

void traceCreation(int32_t error, ContextHandle handle, const OVP_ModHandle_t* module,
                   IdentityHandle identity) {
  const ModulePath path{module};
  if (!path.known()) trace(TAG_VCLN, "DCCreateContext called with an invalid module handle.");
  if (error != 0) {
    trace(TAG_VCLN, TraceLevel::Error,
          "DCCreateContext failed %E, context %08x moduleHandle %08x %s, idHandle %08x", error,
          handle, traceWord(module), path.text(), identity);
  } else {
    trace(TAG_VCLN, "DCCreateContext context %08x moduleHandle %08x %s, idHandle %08x", handle,
          traceWord(module), path.text(), identity);
  }
}

int32_t create(OVP_ModHandle_t* module, IdentityHandle identity, ContextHandle* handle) {
  DContext context{.module = module, .creationTime = TMTime(), .identity = identity};
  VTX_TRY(applyDefaultNaming(context));
  return insertContext(context, handle);
}

// All that needs neither the connection layer nor the server. The stream and the iteration stay
// with the source, or freeing the copy would close them.
int32_t copySettings(const DContext& source, DContext& copy) {
  copy.creationTime = TMTime();
  copy.flags = source.flags;
  copy.timeOut = source.timeOut;
  copy.locale = source.locale;
  copy.name = source.name;
  if (source.ownedName) {
    copy.ownedName = copyText(source.name);
    copy.name = copy.ownedName.get();
    VTX_TRY(allocated(copy.name));
  }
  if (source.server.treeName) {
    copy.server = {source.server.build, copyText(source.server.treeName.get())};
    VTX_TRY(allocated(copy.server.treeName));
  }
  VTX_TRY(copy.security.assign(source.security.kind, source.security.data.get()));
  return NameFrame::create(source.names->base().name, source.names->delimiters(), copy.names);
}

// Shares the source's connection, or where that is private opens another to the same server.
int32_t copyConnection(const DContext& source, ContextHandle handle) {
  if (source.connection == VTX_NO_HANDLE) return 0;
  DContext& copy = *findContext(handle);
  if (NCShareConnection(copy.module, source.connection, &copy.connection) == 0) {
    copy.countedIdentity = source.countedIdentity;
    NCIncIdentityConnUseCount(copy.countedIdentity);
    return 0;
  }
  copy.connection = VTX_NO_HANDLE;
  PeerAddress peer;
  VTX_TRY(peer.readFrom(source.connection));
  return connectTo(handle, bitsIf(source.identity != VTX_NO_HANDLE, CTX_CONNECT_FOR_IDENTITY),
                   peer.view());
}

// Frees the context that a duplicate replaces, and gives its module.
int32_t vacate(ContextHandle handle, OVP_ModHandle_t*& module) {
  return withContext(handle, [&](const DContext& context) {
    traceContext(
        "DCDuplicateContextEx duplicate_to: Context %08x, idHandle %08x, connHandle %08x, %s",
        handle, context);
    module = context.module;
    DCFreeContext(handle);
  });
}

int32_t duplicate(uint32_t flags, ContextHandle sourceHandle, const DContext& source,
                  ContextHandle* result) {
  DContext record{.module = source.module};
  if (hasAny(flags, DUPLICATE_INTO)) {
    if (*result == sourceHandle) return DSMakeError(ERR_INVALID_PARAMETER);
    VTX_TRY(vacate(*result, record.module));
    *result = VTX_NO_HANDLE;
  }
  VTX_TRY(copySettings(source, record));
  if (hasAny(flags, DUPLICATE_NOT_LOCAL))
    record.flags[CTX_SET_GENERAL] &= ~(CTX_LOCAL_SERVER | CTX_LOCAL_ONLY);

  OwnedContext copy;
  VTX_TRY(insertContext(record, copy.out()));
  VTX_TRY(DCDuplicateContextIdentity(sourceHandle, copy));
  if (const int32_t error = copyConnection(source, copy); error == 0) {
    findContext(copy)->entryID = source.entryID;
  } else if (!hasAny(flags, DUPLICATE_EVEN_UNCONNECTED)) {
    return error;
  }
  traceContext("DCDuplicateContextEx Dest: Context %08x, idHandle %08x, connHandle %08x, %s", copy,
               *findContext(copy));
  *result = copy.release();
  return 0;
}

}  // namespace

int32_t DCCreateContext(OVP_ModHandle_t* module, ContextHandle* handle) {
  if (handle == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  *handle = VTX_NO_HANDLE;
  if (module == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);

  IdentityHandle identity = VTX_NO_HANDLE;
  int32_t error = NCOpenDefaultIdentity(module, IDENTITY_KIND_DIRECTORY, &identity);
  if (error != 0) identity = VTX_NO_HANDLE;
  if (error == 0 || error == ERR_INVALID_IDENTITY) error = create(module, identity, handle);
  if (tracing()) traceCreation(error, *handle, module, identity);
  if (error != 0) NCCloseIdentity(identity);
  return error;
}

void DCFreeContext(ContextHandle handle) {
  if (findContext(handle) == nullptr) return;
  DCCloseContextIteration(handle);
  DCCloseStream(handle);

  DContext context = removeContext(handle);
  traceContext("DCFreeContext context %08x idHandle %08x, connHandle %08x, %s", handle, context);
  releaseConnection(context);
  NCCloseIdentity(context.identity);
  NCCloseIdentity(context.credentialIdentity);
}

int32_t DCDuplicateContext(ContextHandle source, ContextHandle* copy) {
  return DCDuplicateContextEx(0, source, copy);
}

int32_t DCDuplicateContextEx(uint32_t flags, ContextHandle source, ContextHandle* copy) {
  const int32_t error = withContext(source, [&](const DContext& context) {
    if (copy == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
    trace(TAG_VCLN, "DCDuplicateContextEx: flags: %08x", flags);
    traceContext("DCDuplicateContextEx Source: Context %08x, idHandle %08x, connHandle %08x, %s",
                 source, context);
    return duplicate(flags, source, context, copy);
  });
  if (error != 0) trace(TAG_VCLN, "DCDuplicateContextEx Error: %E", error);
  return error;
}
