/*
 * Chooses how a context's identity is proved to the server of its connection, and runs that
 * method. DCAuthenticateConnectionWithKey calls DCConnectForIdentity and is done if that reports
 * the connection as authenticated; otherwise an Authentication takes a snapshot of the identity
 * and goes by whether it holds an OXK credential. With one it uses the OXK API and may fall back
 * to the background exchange. Without one it admits a public identity, authenticates as the local
 * agent or runs the exchange. A context that requires protection does not get the exchange on
 * either path.
 */
#include "dclient/auth/authenticate.h"

#include "crypto/portable/oxk_client_api.h"
#include "dclient/auth/authorization.h"
#include "dclient/auth/background_exchange.h"
#include "dclient/auth/identities.h"
#include "dclient/auth/public_keys.h"
#include "dclient/core/context/host_agent.h"
#include "dclient/core/context/properties.h"
#include "dsutil/host/hooks.h"
#include "dsutil/trace/trace.h"

namespace vtx {
namespace {

// Lives for one attempt and refers to the context without owning it. run fills identity_ first,
// because the other steps read it.
class Authentication {
 public:
  // When the context acts for another entry, the identity to prove is the credential identity. The
  // entry acted for comes in only afterwards, through ImpersonateAuthzIdentity.
  Authentication(ContextHandle handle, const DContext& context)
      : handle_(handle),
        context_(context),
        proven_(context.credentialIdentity != VTX_NO_HANDLE ? context.credentialIdentity
                                                            : context.identity),
        requiresRCT_(requiredProtection(context) != 0) {}

  int32_t run(const void* serverKey);

 private:
  int32_t withoutRCT(const void* serverKey);
  int32_t withRCT(const void* serverKey);
  int32_t inBackground(const void* serverKey);
  bool isLocalAgent() const;

  const ContextHandle handle_;
  const DContext& context_;
  const IdentityHandle proven_;
  const bool requiresRCT_;
  IdentitySnapshot identity_;
};

int32_t Authentication::run(const void* serverKey) {
  VTX_TRY(identity_.take(proven_));
  return identity_.holder->hasOXKCredential() ? withRCT(serverKey) : withoutRCT(serverKey);
}

int32_t Authentication::withoutRCT(const void* serverKey) {
  if (GetRCTLoadState() == 0) {
    trace(TAG_RCT, TraceLevel::Error, "DS and RCT modules are not loaded yet");
    return DSMakeError(ERR_OPERATION_FAILED);
  }
  // A public identity has nothing to prove, so no messages are needed. A signing connection is
  // excluded because it needs a session key, which admitPublic does not set up.
  if (identity_.parts.isPublic() && !requiresRCT_ && !signs(context_)) {
    return admitPublic(handle_, context_);
  }
  if (isLocalAgent()) return DCLocalAuthenticate(handle_);
  if (!requiresRCT_) return inBackground(serverKey);

  trace(TAG_RCT, TraceLevel::Error, "OXK credentials unavailable for authentication - %E",
        ERR_FAILED_AUTHENTICATION);
  return DSMakeError(ERR_FAILED_AUTHENTICATION);
}

int32_t Authentication::withRCT(const void* serverKey) {
  if (isLocalAgent()) return DCLocalAuthenticate(handle_);
  if (context_.has(CTX_LOCAL_SERVER)) VTX_TRY(DCEnsureOXKLoaded());
  const int32_t result = authenticateOnce(context_.connection, [&] {
    VTX_TRY(OXKClientAPI::getInstance()->OXKAuthenticateConnection(handle_));
    // Part of the same step, so that an error here is the error of the whole authentication.
    return ImpersonateAuthzIdentity(handle_);
  });

  // These three codes mean that the server does not offer the method, so another is worth trying.
  // Any other error, such as a refused credential, is final, and success returns by the same
  // branch.
  const bool unsupported = result == ERR_INVALID_REQUEST || result == ERR_OBSOLETE_API ||
                           result == ERR_RCT_NOT_SUPPORTED;
  if (!unsupported || requiresRCT_) {
    trace(TAG_RCT, TraceLevel::Error, "OXKAuthenticateConnection for %#i, %E", context_.entryID,
          result);
    return result;
  }
  trace(TAG_RCT, TraceLevel::Detail,
        "Failing over to old BA as remote server does not support OXK");
  return inBackground(serverKey);
}

int32_t Authentication::inBackground(const void* serverKey) {
  // Declared outside the block because serverKey may point into it until the exchange ends.
  Buffer fetchedKey;
  if (serverKey == nullptr) {
    VTX_TRY(readServerKey(handle_, fetchedKey));
    serverKey = fetchedKey.data();
  }
  const IdentityParts& parts = identity_.parts;
  return DCAuthenticateConnectionWithStuff(handle_, parts.treeName, parts.credential,
                                           parts.signature, parts.publicKey, serverKey);
}

// The host names its agent by the identity's table index.
bool Authentication::isLocalAgent() const {
  IdentityHandle agent = VTX_NO_HANDLE;
  int32_t index = kNoIdentity;
  // The chain stops at the first lookup that fails, so the two values are compared only once both
  // have been filled in. A failed lookup counts as not being the agent.
  return context_.has(CTX_LOCAL_SERVER) && DCGetAgentIDHandle(&agent) == 0 &&
         NCGetIdentityReference(proven_, &index) == 0 && agent == index;
}

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t DCAuthenticateConnectionWithKey(ContextHandle handle, const void* serverKey) {
  uint32_t authenticated = 0;
  VTX_TRY(DCConnectForIdentity(handle, &authenticated));
  // Dereferencing the context relies on DCConnectForIdentity having just succeeded for the same
  // handle.
  return authenticated != 0 ? 0 : Authentication{handle, *findContext(handle)}.run(serverKey);
}

int32_t DCAuthenticateConnection(ContextHandle handle) {
  return DCAuthenticateConnectionWithKey(handle, nullptr);
}

int32_t DCEnsureRCTConfidentiality(ContextHandle handle) {
  VTX_TRY(DCSetContextFlagSet(handle, CTX_SET_SECURITY, CTXS_REQUIRE_CONFIDENTIALITY, 0));
  const int32_t error = DCAuthenticateConnection(handle);
  if (error == 0) return 0;
  // Takes the requirement back and authenticates again without it, so that a failed call does not
  // leave the context stricter than before. The second result is dropped, because the caller needs
  // the first error.
  DCSetContextFlagSet(handle, CTX_SET_SECURITY, 0, CTXS_REQUIRE_CONFIDENTIALITY);
  DCAuthenticateConnection(handle);
  return error;
}
