#include "dclient/auth/passwords.h"

#include "crypto/auth_buffers.h"
#include "crypto/blob.h"
#include "dclient/auth/login_verbs.h"
#include "dclient/auth/password_manager.h"
#include "dclient/auth/public_keys.h"
#include "dclient/auth/simple_passwords.h"
#include "dclient/core/context/properties.h"
#include "dclient/core/messages/request.h"
#include "dsutil/host/hooks.h"

namespace vtx {
namespace {

constexpr uint32_t kVerifySize = 4096;

// What each of the directory's password verbs starts from.
struct Challenge {
  uint32_t objectID = 0;
  uint32_t seed = 0;
  Buffer serverKey;

  int32_t fetch(ContextHandle context) {
    VTX_TRY(DCBeginLogin(context, &objectID, &seed));
    return readServerKey(context, serverKey);
  }
};

// Takes over an authentication buffer, and sends it in a request of just its size.
int32_t sendChange(ContextHandle context, Verb verb, void* block) {
  const Secret buffer = adoptBlob(block);
  Request request{context, verb, 3 * sizeof(uint32_t) + buffer.size()};
  request.version(0).entryID().data(buffer);
  return request.send(kNoReply);
}

int32_t verifyInDirectory(ContextHandle context, const char* password) {
  Challenge challenge;
  VTX_TRY(challenge.fetch(context));
  uint32_t size = 0;
  void* block = nullptr;
  VTX_TRY(ATGenerateVerifyPwdAuthBuf(context, challenge.objectID, password, challenge.seed,
                                     challenge.serverKey.data(), &size, &block));
  const Secret buffer = adoptBlob(block);

  Request request{context, Verb::VerifyPassword, kVerifySize};
  request.version(1).entryID().data(buffer);
  return request.send();
}

// The private key is stored encrypted with the password, so it is fetched and sent back.
int32_t changeInDirectory(ContextHandle context, const char* oldPassword, const char* newPassword) {
  Challenge challenge;
  VTX_TRY(challenge.fetch(context));
  const void* serverKey = challenge.serverKey.data();
  PasswordHash oldHash;
  VTX_TRY(ATHashPassword(challenge.objectID, oldPassword, oldHash.data()));
  KeyGrant grant;
  VTX_TRY(requestPrivateKey(context, serverKey, challenge.seed, oldHash.data(), KeyPurpose::Other,
                            grant));

  uint32_t size = 0;
  void* block = nullptr;
  VTX_TRY(ATGenerateChangePwdAuthBuf(context, challenge.objectID, oldPassword, newPassword,
                                     challenge.seed, serverKey, grant.privateKey.data(), &size,
                                     &block));
  return sendChange(context, Verb::ChangePassword, block);
}

int32_t changeSimplePassword(ContextHandle context, const char* oldPassword,
                             const char* newPassword) {
  VTX_TRY(DCSimplePasswordVerify(context, oldPassword, 0, 0));
  return DCSimplePasswordStore(context, newPassword);
}

bool usesSimplePasswords(ContextHandle context) {
  return hasAny(DCContextFlags(context), CTX_SIMPLE_PASSWORDS);
}

}  // namespace

int32_t NewKeyPair::generate() {
  uint32_t publicSize = 0;
  uint32_t privateSize = 0;
  const int32_t query = ATGenerateKeyPair(0, &publicSize, nullptr, 0, &privateSize, nullptr);
  if (query != 0 && query != ERR_INSUFFICIENT_BUFFER) return query;

  VTX_TRY(publicKey.allocate(publicSize));
  VTX_TRY(privateKey.allocate(privateSize));
  return ATGenerateKeyPair(publicKey.size(), &publicSize, publicKey.data(), privateKey.size(),
                           &privateSize, privateKey.data());
}

}  // namespace vtx

using namespace vtx;

int32_t JustSetKeys(ContextHandle context, const char* password, const void* privateKey,
                    const void* publicKey) {
  if (publicKey == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  Challenge challenge;
  VTX_TRY(challenge.fetch(context));
  uint32_t size = 0;
  void* block = nullptr;
  VTX_TRY(ATGenerateSetKeysAuthBuf(context, challenge.objectID, password, challenge.seed,
                                   challenge.serverKey.data(), privateKey, publicKey, &size,
                                   &block));
  return sendChange(context, Verb::SetKeys, block);
}

int32_t DCSetPublicKey(ContextHandle context, const void* publicKey) {
  return JustSetKeys(context, nullptr, nullptr, publicKey);
}

int32_t DCRemoteGenerateKeyPair(ContextHandle context, const char* password) {
  if (usesSimplePasswords(context)) return DCSimplePasswordStore(context, password);
  NewKeyPair pair;
  VTX_TRY(pair.generate());
  return JustSetKeys(context, password, pair.privateKey.data(), pair.publicKey.data());
}

int32_t DCGenerateKeyPair(ContextHandle context, const char* password) {
  uint32_t fallback = 1;
  const int32_t result = KTVSetPwdEnable() != 0 ? KTVSetPassword(context, password, &fallback) : 0;
  return fallback != 0 ? DCRemoteGenerateKeyPair(context, password) : result;
}

int32_t DCVerifyPassword(ContextHandle context, const char* password) {
  uint32_t fallback = 1;
  const int32_t result = KTVVerifyPassword(context, password, &fallback);
  return fallback != 0 ? verifyInDirectory(context, password) : result;
}

int32_t DCChangePassword(ContextHandle context, const char* oldPassword, const char* newPassword) {
  if (KTVSetPwdEnable() != 0) {
    uint32_t fallback = 1;
    const int32_t result = KTVChangePassword(context, oldPassword, newPassword, &fallback);
    if (fallback == 0) return result;
  }

  const int32_t simpleResult = changeSimplePassword(context, oldPassword, newPassword);
  if (usesSimplePasswords(context)) return simpleResult;
  const int32_t result = changeInDirectory(context, oldPassword, newPassword);
  return simpleResult == 0 ? 0 : result;
}
