/*
 * Proves an identity to the server in two requests, without OXK. begin sends the entry and a
 * random nonce, prove checks the server's answer and makes a proof over its challenge, and finish
 * sends that proof with the credential and, where the connection signs, an encrypted session key.
 * Only then is the connection marked authentic here, given its key and made to act for the
 * context's identity. DCAuthenticateConnectionWithStuff checks the parts and runs all this inside
 * authenticateOnce; a public identity on a connection that does not sign goes through admitPublic
 * instead.
 */
#include "dclient/auth/background_exchange.h"

#include "comm/connection/properties.h"
#include "crypto/blob.h"
#include "dclient/auth/auth_data.h"
#include "dclient/auth/authorization.h"
#include "dclient/auth/credentials.h"
#include "dclient/auth/identity_blob.h"
#include "dclient/auth/identity_connection.h"
#include "dclient/core/context/scoped.h"
#include "dclient/core/messages/request.h"
#include "dclient/core/names/caller_form.h"
#include "dclient/core/resolve/resolve.h"

namespace vtx {
namespace {

constexpr uint32_t kMessageSize = 4096;

// An older server knows the entry only by its ID.
constexpr uint32_t kByNameVersion = 1;
constexpr uint32_t kByEntryIDVersion = 0;

// Good for one run. It refers to the caller's context, identity and key without owning them, and
// carries the nonce from begin to checkServer and the proof from prove to finish.
class BackgroundExchange {
 public:
  BackgroundExchange(ContextHandle handle, const DContext& context, const IdentityParts& identity,
                     const void* serverKey)
      : handle_(handle), context_(context), identity_(identity), serverKey_(serverKey) {}

  int32_t run();

 private:
  int32_t begin(Request& request);
  int32_t checkServer(Reader& reply) const;
  int32_t prove(Reader reply);
  int32_t finish();

  const ContextHandle handle_;
  const DContext& context_;
  const IdentityParts& identity_;
  const void* const serverKey_;
  uint32_t nonce_ = 0;
  Secret proof_;
  SecretArray<kSessionKeySize> sessionKey_;
};

int32_t BackgroundExchange::run() {
  const ScopedEntry entry{handle_};
  const ScopedFlags form{handle_, CTX_UNICODE | CTX_TYPED_NAMES | CTX_TUNED_NAMES, CTX_ESPEC_NAMES};
  Request request{handle_, Verb::BeginAuthentication, kMessageSize};
  VTX_TRY(begin(request));
  // Without a credential the identity is public and has nothing to prove, but a signing connection
  // still needs the second request for its session key.
  if (identity_.credential != nullptr) VTX_TRY(prove(request.reply()));
  VTX_TRY(finish());

  // Marked only once the server has accepted the second request. Impersonation comes last because
  // it refuses a connection without this mark.
  VTX_TRY(NCSetConnectionAuthentic(context_.connection));
  VTX_TRY(NCSetSessionKey(context_.connection, sessionKey_.data()));
  return ImpersonateAuthzIdentity(handle_);
}

int32_t BackgroundExchange::begin(Request& request) {
  AnyDN dn;
  VTX_TRY(CredToDN(handle_, identity_.credential, identity_.treeName, dn.data()));
  // Drawn once, outside the attempts, so that checkServer compares with the same value whichever
  // version the server answered.
  VTX_TRY(ATGetRandom(sizeof nonce_, &nonce_));
  return tryVersions({kByNameVersion, kByEntryIDVersion}, [&](uint32_t version) {
    if (version == kByEntryIDVersion) {
      // Resolved first, so that entryID() has the ID of this entry to write.
      VTX_TRY(DCNameToID(handle_, RESOLVE_ENTRY_ID_2, dn.data()));
      request.version(version).entryID().u32(nonce_);
    } else {
      request.version(version).dn(dn.data()).align().u32(nonce_);
    }
    return request.send();
  });
}

// Only the owner of the server's key can have encrypted the nonce.
int32_t BackgroundExchange::checkServer(Reader& reply) const {
  const ByteView answer = readAuthData(reply);
  // The view may be used only if the reader is still ok, so this check stands before the
  // decryption.
  VTX_TRY(reply.error());
  Secret echo;
  VTX_TRY(twoPass(echo, ATDecryptWithCertificate, serverKey_, answer.data()));
  const bool genuine = sameBytes(echo, byteView(&nonce_, sizeof nonce_));
  return genuine ? 0 : DSMakeError(ERR_FAILED_AUTHENTICATION);
}

// The proof covers the server's challenge, so it is good for this exchange alone.
int32_t BackgroundExchange::prove(Reader reply) {
  const uint32_t challenge = reply.u32();
  // Both ways look at the reader's error before the challenge is used, so a reply too short to
  // hold one ends here.
  VTX_TRY(serverKey_ != nullptr ? checkServer(reply) : reply.error());

  const ByteView credential = blobBytes(identity_.credential);
  Buffer statement;
  // The four numbers are the zero, the verb, the challenge and the size that data() writes before
  // the credential. A credential of 100 bytes needs 16 + 100 = 116.
  VTX_TRY(statement.allocate(4 * sizeof(uint32_t) + credential.size()));
  Writer{statement}.u32(0).u32(number(Verb::FinishAuthentication)).u32(challenge).data(credential);
  return twoPass(proof_, ATMakeProof, statement.size(), statement.data(), identity_.publicKey,
                 identity_.signature);
}

int32_t BackgroundExchange::finish() {
  Secret encryptedKey;
  if (signs(context_) && serverKey_ != nullptr) {
    VTX_TRY(NCGenerateSessionKey(sessionKey_.data()));
    VTX_TRY(encryptTo(serverKey_, sessionKey_, encryptedKey));
  }

  Request request{handle_, Verb::FinishAuthentication, kMessageSize};
  // The field is written even when there is no encrypted key; it is then empty, and the fields
  // after it keep their order.
  request.version(0).data(encryptedKey);
  if (identity_.credential != nullptr) {
    request.align().data(blobBytes(identity_.credential)).align().data(proof_);
  }
  return request.send();
}

// Run before anything is sent, so that a missing part gets an error of its own instead of failing
// halfway. Only a public identity may lack a credential; if signature and public key are both
// missing, the signature is reported.
int32_t checkComplete(const IdentityParts& identity) {
  if (identity.credential == nullptr) {
    return identity.isPublic() ? 0 : DSMakeError(ERR_INVALID_PARAMETER);
  }
  if (identity.signature == nullptr) return DSMakeError(ERR_INVALID_SIGNATURE);
  return identity.publicKey != nullptr ? 0 : DSMakeError(ERR_INVALID_CERTIFICATE);
}

}  // namespace

bool signs(const DContext& context) {
  return hasAny(NCConnectionFlags(context.connection), CONN_SIGNING);
}

// The mark is set on this side alone. The server hears of it only through the impersonation
// request, which is sent if the context has a credential identity.
int32_t admitPublic(ContextHandle handle, const DContext& context) {
  return authenticateOnce(context.connection, [&] {
    VTX_TRY(NCSetConnectionAuthentic(context.connection));
    return ImpersonateAuthzIdentity(handle);
  });
}

}  // namespace vtx

using namespace vtx;

int32_t DCAuthenticateConnectionWithStuff(ContextHandle handle, const char16_t* treeName,
                                          const void* credential, const void* signature,
                                          const void* publicKey, const void* serverKey) {
  uint32_t authenticated = 0;
  VTX_TRY(DCConnectForIdentity(handle, &authenticated));
  if (authenticated != 0) return 0;

  const IdentityParts identity{treeName, credential, signature, publicKey};
  VTX_TRY(checkComplete(identity));
  const DContext& context = *findContext(handle);
  if (credential == nullptr && !signs(context)) return admitPublic(handle, context);
  // The exchange keeps references to identity and context, so both must last until its run
  // returns.
  BackgroundExchange exchange{handle, context, identity, serverKey};
  return authenticateOnce(context.connection, [&] { return exchange.run(); });
}
