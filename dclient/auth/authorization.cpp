/*
 * Lets a context act for one entry with the credential of another, and tells the server so.
 * DCSetAuthzDN makes an identity for the wanted entry, and actFor swaps it in and, if there is a
 * connection, has DCConnectForIdentity fit it to the new identity. ImpersonateAuthzIdentity runs
 * after an identity has been proved: it sends the request with the connection locked, and logs the
 * connection out if that fails.
 */
#include "dclient/auth/authorization.h"

#include "comm/connection/properties.h"
#include "dclient/auth/identities.h"
#include "dclient/auth/identity_connection.h"
#include "dclient/core/context/scoped.h"
#include "dclient/core/messages/request.h"
#include "dclient/core/names/caller_form.h"
#include "dclient/core/names/caller_strings.h"

namespace vtx {
namespace {

constexpr uint32_t kImpersonateSize = 1031;
constexpr uint32_t kImpersonateReplyRoom = 16;

int32_t impersonate(ContextHandle handle, const DContext& context) {
  // The connection must be marked authenticated first, which is why BackgroundExchange::run and
  // admitPublic call NCSetConnectionAuthentic before they come here.
  if (!hasAny(NCConnectionFlags(context.connection), CONN_AUTHENTICATED)) {
    return DSMakeError(ERR_INVALID_CONN_HANDLE);
  }
  // Without a credential identity, the identity proved is already the one to act for, and nothing
  // is sent.
  if (context.credentialIdentity == VTX_NO_HANDLE) return 0;

  const ScopedFlags form{handle, CTX_UNICODE, CTX_ESPEC_NAMES};
  AnyDN dn;
  VTX_TRY(DCGetContextIdentityName(handle, dn.data()));
  Request request{handle, Verb::Impersonate, kImpersonateSize};
  request.version(0).dn(dn.data());
  VTX_TRY(request.send(kImpersonateReplyRoom));
  return request.reply().atEnd() ? 0 : DSMakeError(ERR_UNEXPECTED_REPLY_DATA);
}

// A connection that cannot be logged out would go on with the rights of the wrong entry.
void logOutConnection(ContextHandle handle, CONNECTION& connection) {
  if (Request{handle, Verb::Logout, 0}.send(kNoReply) == 0) {
    // Forgotten only after the logout request has succeeded, so that this side and the server
    // agree.
    connection.forgetAuthentication();
  } else {
    connection.flags |= CONN_UNUSABLE;
  }
}

int32_t connectIfConnected(ContextHandle handle, const DContext& context) {
  return context.connection == VTX_NO_HANDLE ? 0 : DCConnectForIdentity(handle, nullptr);
}

// Takes over the handle of `authorization`.
int32_t actFor(ContextHandle handle, DContext& context, IdentityHandle authorization) {
  // With identity A and no credential identity, acting for B leaves B as identity and A as
  // credential identity. Acting for C next gives C and still A, and B is closed. The first time, A
  // must stay open because it lives on as the credential identity.
  const bool first = context.credentialIdentity == VTX_NO_HANDLE;
  const IdentityHandle previous = std::exchange(context.identity, authorization);
  if (first) context.credentialIdentity = previous;

  const int32_t error = connectIfConnected(handle, context);
  if (error == 0) {
    if (!first) NCCloseIdentity(previous);
    return 0;
  }
  // Both fields go back before the reconnect, which reads them. Its result is dropped in favour of
  // the first error, and the new handle is closed last, when the context no longer refers to it.
  context.identity = previous;
  if (first) context.credentialIdentity = VTX_NO_HANDLE;
  connectIfConnected(handle, context);
  NCCloseIdentity(authorization);
  return error;
}

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t ImpersonateAuthzIdentity(ContextHandle handle) {
  return withContext(handle, [&](const DContext& context) {
    return withLockedConnection(context.connection, [&](CONNECTION& connection) {
      const int32_t error = impersonate(handle, context);
      if (error != 0) logOutConnection(handle, connection);
      return error;
    });
  });
}

int32_t DCSetAuthzDN(ContextHandle handle, const void* dn) {
  return withContext(handle, [&](DContext& context) {
    if (context.has(CTX_LOCAL_ONLY)) return DSMakeError(ERR_INVALID_REQUEST);
    AnyDN full;
    VTX_TRY(DCStandardizeDN(handle, dn, 0, full.units()));
    // With a credential identity in place, actFor closes the identity that it replaces, so there
    // has to be one.
    if (context.credentialIdentity != VTX_NO_HANDLE && context.identity == VTX_NO_HANDLE) {
      return DSMakeError(ERR_INVALID_REQUEST);
    }

    IdentityHandle authorization = VTX_NO_HANDLE;
    VTX_TRY(DCAddIdentity(context.module, full.units(), 0, kValidForEver, nullptr, nullptr,
                          &authorization));
    return actFor(handle, context, authorization);
  });
}
