#include "dclient/ops/backup/protection.h"

#include "crypto/blob.h"
#include "dclient/auth/public_keys.h"
#include "dclient/core/context/scoped.h"
#include "dclient/core/names/caller_form.h"
#include "dclient/core/resolve/resolve.h"
#include "dclient/core/server/server_info.h"

namespace vtx {
namespace {

// The server's entry may lie elsewhere, so a copy of the context goes to look for it.
int32_t wrapPassword(ContextHandle context, std::string_view password, Secret& wrapped) {
  OwnedContext copy;
  VTX_TRY(DCDuplicateContext(context, copy.out()));
  AnyDN server;
  VTX_TRY(DCGetServerName(copy, server.data(), 0, nullptr, nullptr));
  VTX_TRY(DCResolveName(copy, RESOLVE_KEY_OPTION, server.data()));
  Buffer key;
  VTX_TRY(readEntryKey(copy, key));
  return encryptTo(key.data(), byteView(password.data(), password.size()), wrapped);
}

}  // namespace

int32_t prepareProtection(ContextHandle context, const char* password, Protection& protection) {
  VTX_TRY(withContext(context, [&](const DContext& record) {
    protection.option = record.hasExtended(CTXE_BACKUP_OPTION);
  }));
  return password == nullptr ? 0 : wrapPassword(context, password, protection.wrappedPassword);
}

}  // namespace vtx
