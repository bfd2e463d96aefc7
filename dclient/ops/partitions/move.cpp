#include "dclient/ops/partitions/move.h"

#include "dclient/core/context/properties.h"
#include "dclient/core/context/scoped.h"
#include "dclient/core/messages/request.h"
#include "dclient/core/names/caller_form.h"
#include "dclient/core/server/entry_info.h"
#include "dclient/core/server/server_info.h"

using namespace vtx;

namespace {

constexpr uint32_t kMoveSize = 3384;

// A name, with the context whose form it is in. The two contexts of a move may differ in that.
struct Name {
  ContextHandle context;
  const void* text;
};

int32_t sendWithNames(Request& request, const Name& rdn, const Name& server) {
  request.record([&](Writer& writer) {
    writer
        .check(
            withForm(rdn.context, [&](const CallerForm& form) { form.writeRDN(writer, rdn.text); }))
        .align();
    writer.check(withForm(server.context,
                          [&](const CallerForm& form) { form.writeDN(writer, server.text); }));
  });
  return request.send();
}

int32_t beginMove(ContextHandle newParent, const Name& rdn, const Name& sourceServer) {
  Request request{newParent, Verb::BeginMoveEntry, kMoveSize};
  request.version(0).u32(0).entryID();
  return sendWithNames(request, rdn, sourceServer);
}

int32_t finishMove(ContextHandle source, uint32_t flags, uint32_t newParentID, const void* rdn,
                   const Name& targetServer) {
  Request request{source, Verb::FinishMoveEntry, kMoveSize};
  request.version(0).u32(flags).entryID().u32(newParentID);
  return sendWithNames(request, {source, rdn}, targetServer);
}

}  // namespace

int32_t DCBeginMoveEntry(ContextHandle context, const void* rdn, const void* sourceServerDN) {
  return beginMove(context, {context, rdn}, {context, sourceServerDN});
}

int32_t DCFinishMoveEntry(ContextHandle context, uint32_t flags, uint32_t newParentID,
                          const void* rdn, const void* targetServerDN) {
  return finishMove(context, flags, newParentID, rdn, {context, targetServerDN});
}

int32_t DCMoveEntry(ContextHandle source, ContextHandle newParent, uint32_t flags,
                    const void* rdn) {
  struct {
    const void* rdn;
    AnyRDN room;
  } entry;
  if (rdn == nullptr) {
    VTX_TRY(DCGetEntryInfo(source, ENTRY_RDN, sizeof entry, &entry));
    rdn = entry.rdn;
  }
  AnyDN targetServer;
  AnyDN sourceServer;
  VTX_TRY(DCGetServerName(newParent, targetServer.data(), 0, nullptr, nullptr));
  VTX_TRY(DCGetServerName(source, sourceServer.data(), 0, nullptr, nullptr));

  // Those two came as names, whatever the callers' own DNs are.
  const ScopedFlags sourceNames{source, 0, CTX_ESPEC_NAMES};
  const ScopedFlags targetNames{newParent, 0, CTX_ESPEC_NAMES};
  VTX_TRY(beginMove(newParent, {source, rdn}, {source, sourceServer.data()}));
  return finishMove(source, flags, DCContextEntryID(newParent), rdn,
                    {newParent, targetServer.data()});
}
