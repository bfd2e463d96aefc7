#include "dclient/auth/login.h"

#include "comm/connection/properties.h"
#include "crypto/blob.h"
#include "crypto/portable/oxk_client_api.h"
#include "dclient/auth/authenticate.h"
#include "dclient/auth/identities.h"
#include "dclient/auth/login_verbs.h"
#include "dclient/auth/password_manager.h"
#include "dclient/auth/public_keys.h"
#include "dclient/core/context/connection.h"
#include "dclient/core/context/properties.h"
#include "dclient/core/names/caller_strings.h"

namespace vtx {
namespace {

constexpr char16_t kPublicDN[] = u".[Public].";
constexpr uint32_t kPublicEntryID = 0xFF000001;

int32_t logInWithPassword(ContextHandle context, const char* password) {
  uint32_t fallback = 0;
  const int32_t result = KTVLogin(context, 0, nullptr, password, &fallback);
  if (fallback == 0) return result;

  uint32_t objectID = 0;
  uint32_t seed = 0;
  VTX_TRY(DCBeginLogin(context, &objectID, &seed));
  PasswordHash hash;
  VTX_TRY(ATHashPassword(objectID, password, hash.data()));
  return DCFinishLogin(context, seed, hash.data());
}

int32_t shareConnectionAgain(ContextHandle handle) {
  return withContext(handle, [&](const DContext& context) {
    VTX_TRY(DCSetContextFlags(handle, 0, CTX_PRIVATE_CONNECTION));
    if (context.connection == VTX_NO_HANDLE) return 0;
    return NCSetConnectionFlags(context.connection, 0, CONN_PRIVATE);
  });
}

}  // namespace

int32_t EntryLogin::prepare() {
  VTX_TRY(form_.error());
  VTX_TRY(readServerKey(context_, serverKey_));
  EntryDN entry;
  VTX_TRY(entry.read(context_));
  return DCStandardizeDN(context_, entry.name(), 0, dn_.units());
}

int32_t EntryLogin::complete(const void* privateKey, uint32_t validFrom, uint32_t validTo) {
  Buffer publicKey;
  VTX_TRY(readEntryKey(context_, publicKey));
  return withContext(context_, [&](const DContext& context) {
    IdentityHandle identity = VTX_NO_HANDLE;
    VTX_TRY(DCAddIdentity(context.module, dn_.units(), validFrom, validTo, publicKey.data(),
                          privateKey, &identity));
    VTX_TRY(handToContext(context_, identity));

    const int32_t error = DCAuthenticateConnectionWithKey(context_, serverKey());
    error == 0 ? NCMonitorConnection(context.connection) : DCLogout(context_);
    return error;
  });
}

}  // namespace vtx

using namespace vtx;

int32_t DCLogin(ContextHandle context, const char* password) {
  uint32_t savedFlags = 0;
  VTX_TRY(DCSetConnectionForLogin(context, &savedFlags));
  const int32_t result = logInWithPassword(context, password);
  const int32_t shared =
      hasAny(savedFlags, CTX_PRIVATE_CONNECTION) ? 0 : shareConnectionAgain(context);
  return result != 0 ? result : shared;
}

int32_t DCFinishLogin(ContextHandle context, uint32_t seed, const uint8_t* hash) {
  EntryLogin login{context};
  VTX_TRY(login.prepare());
  KeyGrant grant;
  VTX_TRY(requestPrivateKey(context, login.serverKey(), seed, hash, KeyPurpose::Login, grant));
  VTX_TRY(login.complete(grant.privateKey.data(), grant.validFrom, grant.validTo));
  return grant.warning;
}

int32_t DCLoginAsPublic(ContextHandle handle) {
  return withContext(handle, [&](DContext& context) {
    IdentityHandle identity = VTX_NO_HANDLE;
    VTX_TRY(
        DCAddIdentity(context.module, kPublicDN, 0, kValidForEver, nullptr, nullptr, &identity));
    VTX_TRY(handToContext(handle, identity));
    context.entryID = kPublicEntryID;
    if (context.connection == VTX_NO_HANDLE) return 0;

    const int32_t error = OXKClientAPI::getInstance()->OXKSetPublicCredentials(handle);
    return requiredProtection(context) != 0 ? error : 0;
  });
}

int32_t DCLogout(ContextHandle context) {
  IdentityHandle identity = VTX_NO_HANDLE;
  VTX_TRY(DCGetContextIdentity(context, &identity));
  if (identity == VTX_NO_HANDLE) return 0;

  // Removing closes a handle, and the context is about to close its own.
  IdentityHandle copy = VTX_NO_HANDLE;
  VTX_TRY(NCDuplicateIdentityHandle(identity, &copy));
  VTX_TRY(NCRemoveIdentity(copy));
  return DCSetContextIdentity(context, VTX_NO_HANDLE);
}
