#include "dclient/core/context/properties.h"

#include "comm/connection/properties.h"
#include "dsutil/output.h"

namespace vtx {
namespace {

constexpr uint32_t kUnsettable = CTX_LOCAL_SERVER | CTX_LOCAL_ONLY;

constexpr FlagMapping kConnectionFlags[] = {
    {CTXS_TLS, CONN_TLS_WANTED},
    {CTXS_HOST_TCB, CONN_HOST_TCB},
};

constexpr FlagMapping kProtectionFlags[] = {
    {CTXS_REQUIRE_INTEGRITY, CONN_GSS_INTEGRITY},
    {CTXS_REQUIRE_CONFIDENTIALITY, CONN_GSS_CONFIDENTIALITY},
};

// A context without a connection has nothing to mark, so the result does not matter.
void markConnection(const DContext& context, uint32_t setBits, uint32_t clearBits) {
  if (setBits != 0 || clearBits != 0) NCSetConnectionFlags(context.connection, setBits, clearBits);
}

void changeGeneralFlags(DContext& context, uint32_t setBits, uint32_t clearBits) {
  uint32_t& flags = context.flags[CTX_SET_GENERAL];
  flags = (flags | (setBits & ~kUnsettable)) & ~(clearBits & ~CTX_STICKY_MARK);
  context.names->mirrorFromFlags(flags);
  markConnection(context, bitsIf(hasAny(setBits, CTX_HOST_DISCONNECTS), CONN_HOST_DISCONNECTS), 0);
}

// The extended set reaches the connection just as the security set does. But CTXE_BACKUP_OPTION
// has the value of CTXS_TLS, and clearing it must not turn off TLS that the context still wants.
void changeOtherFlags(DContext& context, uint32_t set, uint32_t setBits, uint32_t clearBits) {
  context.flags[set] = (context.flags[set] | setBits) & ~clearBits;
  const uint32_t dropped = clearBits & ~setBits & ~(context.flags[CTX_SET_SECURITY] & CTXS_TLS);
  if (hasAny(dropped, CTXS_TLS)) context.security = {};
  markConnection(context, mapFlags(setBits, kConnectionFlags), mapFlags(dropped, kConnectionFlags));
}

}  // namespace

uint32_t requiredProtection(const DContext& context) {
  return mapFlags(context.flags[CTX_SET_SECURITY], kProtectionFlags);
}

}  // namespace vtx

using namespace vtx;

uint32_t DCContextFlags(ContextHandle handle) { return DCContextFlagSet(handle, CTX_SET_GENERAL); }

uint32_t DCContextFlagSet(ContextHandle handle, uint32_t set) {
  const DContext* context = findContext(handle);
  return context != nullptr && set < context->flags.size() ? context->flags[set] : 0;
}

int32_t DCSetContextFlags(ContextHandle handle, uint32_t setBits, uint32_t clearBits) {
  return DCSetContextFlagSet(handle, CTX_SET_GENERAL, setBits, clearBits);
}

int32_t DCSetContextFlagSet(ContextHandle handle, uint32_t set, uint32_t setBits,
                            uint32_t clearBits) {
  return withContext(handle, [&](DContext& context) {
    if (set >= context.flags.size()) return DSMakeError(ERR_INVALID_PARAMETER);
    if (set == CTX_SET_GENERAL) {
      changeGeneralFlags(context, setBits, clearBits);
    } else {
      changeOtherFlags(context, set, setBits, clearBits);
    }
    return 0;
  });
}

uint32_t DCContextEntryID(ContextHandle handle) {
  const DContext* context = findContext(handle);
  return context != nullptr ? context->entryID : VTX_NO_ID;
}

int32_t DCSetContextEntryID(ContextHandle handle, uint32_t id) {
  return withContext(handle, [&](DContext& context) { context.entryID = id; });
}

int32_t DCGetContextTimeOut(ContextHandle handle, uint32_t* milliseconds) {
  return withContext(handle,
                     [&](const DContext& context) { setIfWanted(milliseconds, context.timeOut); });
}

int32_t DCSetContextTimeOut(ContextHandle handle, uint32_t milliseconds) {
  return withContext(handle, [&](DContext& context) { context.timeOut = milliseconds; });
}

int32_t DCSetContextName(ContextHandle handle, const char* name, uint32_t copy) {
  return withContext(handle, [&](DContext& context) {
    Owned<char[]> owned;
    if (name != nullptr && (copy != 0 || name == context.ownedName.get())) {
      owned = copyText(name);
      VTX_TRY(allocated(owned));
    }
    context.name = owned ? owned.get() : name;
    context.ownedName = std::move(owned);
    return 0;
  });
}

const char* DCGetContextName(ContextHandle handle) {
  const DContext* context = findContext(handle);
  return context != nullptr ? context->name : nullptr;
}
