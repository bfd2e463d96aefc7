// The login exchange, in which a client that knows the password gets the user's private key.
#include "crypto/auth_buffers.h"
#include "crypto/pending_logins.h"
#include "crypto/plain_buffer.h"
#include "dsutil/trace/trace.h"

namespace vtx {
namespace {

int32_t buildLogin(int32_t context, const uint8_t* hash, uint32_t seed, const void* serverKey,
                   Owned<PendingLogin>& login, Secret& buffer) {
  login = makeOwned<PendingLogin>();
  VTX_TRY(allocated(login));
  login->context = context;
  copyBytes(login->hash.data(), hashBytes(hash));
  VTX_TRY(ATGetRandom(sizeof login->nonce, &login->nonce));
  VTX_TRY(ATGetRandom(kLoginPadSize, login->pad.data()));
  VTX_TRY(encryptSeed(login->hash, seed, login->encryptedSeed));

  Secret plain;
  VTX_TRY(buildPlain(plain, 3, kLoginPadSize + login->encryptedSeed.size(), [&](Writer& writer) {
    writer.u32(login->nonce).data(login->pad).data(login->encryptedSeed);
  }));
  return encryptTo(serverKey, plain, buffer);
}

int32_t buildAnswer(uint32_t nonce, uint32_t seed, const uint8_t* hash, ByteView encryptedKey,
                    const uint8_t* pad, Secret& answer) {
  if (encryptedKey.size() > kLoginPadSize) return DSMakeError(ERR_FAILED_AUTHENTICATION);
  Secret encryptedSeed;
  VTX_TRY(encryptSeed(hashBytes(hash), seed, encryptedSeed));

  Secret plain;
  VTX_TRY(buildPlain(plain, 2, encryptedKey.size(),
                     [&](Writer& writer) { writer.u32(nonce).data(encryptedKey); }));
  ATXorData(size32(encryptedKey), pad, plain.end() - encryptedKey.size());
  return encryptWith(encryptedSeed, plain, answer);
}

int32_t retrieve(int32_t context, uint32_t atHandle, PendingLogin& login) {
  const int32_t error = ATBRetrieveContext(atHandle, context, login);
  if (error != 0) {
    trace(TAG_VCLN, TraceLevel::Detail,
          "retrieve AT Context Handle for DS Finish Login request for context %d failed %E",
          context, error);
  }
  return error;
}

int32_t requireBlob(ByteView bytes) {
  return holdsBlob(bytes) ? 0 : DSMakeError(ERR_FAILED_AUTHENTICATION);
}

int32_t openAnswer(int32_t context, uint32_t atHandle, ByteView answer, Secret& privateKey) {
  PendingLogin login;
  VTX_TRY(retrieve(context, atHandle, login));
  VTX_TRY(requireBlob(answer));
  Secret plain;
  VTX_TRY(decryptWith(login.encryptedSeed, answer.data(), plain));

  Reader reader{plain};
  const uint32_t nonce = reader.u32();
  const ByteView masked = reader.data();
  if (!reader.ok() || nonce != login.nonce || masked.size() > kLoginPadSize) {
    return DSMakeError(ERR_FAILED_AUTHENTICATION);
  }

  const ByteSpan encryptedKey = ByteSpan{login.pad}.first(masked.size());
  ATXorData(size32(masked), masked.data(), encryptedKey.data());
  VTX_TRY(requireBlob(encryptedKey));
  VTX_TRY(decryptWith(login.hash, encryptedKey.data(), privateKey));
  return requireBlob(privateKey);
}

// A login outlives its answer only for the second of two passes.
int32_t conclude(int32_t context, uint32_t atHandle, int32_t result) {
  if (result != ERR_INSUFFICIENT_BUFFER && result != ERR_NO_SUCH_ENTRY) {
    ATBFreeContext(atHandle, context);
  }
  return result;
}

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t ATBGenerateLoginAuthBuf(int32_t context, const uint8_t* hash, uint32_t seed,
                                const void* serverKey, uint32_t* atHandle, uint32_t* size,
                                void* out) {
  Owned<PendingLogin> login;
  Secret buffer;
  VTX_TRY(buildLogin(context, hash, seed, serverKey, login, buffer));
  VTX_TRY(deliver(buffer, size, out));
  return ATBRegisterContext(std::move(login), atHandle);
}

int32_t ATGenerateLoginAuthBuf(int32_t context, const uint8_t* hash, uint32_t seed,
                               const void* serverKey, uint32_t* atHandle, uint32_t* size,
                               void** out) {
  Owned<PendingLogin> login;
  Secret buffer;
  VTX_TRY(buildLogin(context, hash, seed, serverKey, login, buffer));
  VTX_TRY(ATBRegisterContext(std::move(login), atHandle));
  return handOver(buffer, size, out);
}

int32_t ATBGenerateLoginAuthBufResp(uint32_t nonce, uint32_t seed, const uint8_t* hash,
                                    const void* encryptedKey, uint8_t* pad, uint32_t* size,
                                    void* out) {
  Secret answer;
  VTX_TRY(buildAnswer(nonce, seed, hash, blobBytes(encryptedKey), pad, answer));
  VTX_TRY(deliver(answer, size, out));
  ATXorData(ATDataSize(encryptedKey), encryptedKey, pad);
  return 0;
}

int32_t ATGenerateLoginAuthBufResp(uint32_t nonce, uint32_t seed, const uint8_t* hash,
                                   const void* encryptedKey, uint8_t* pad, uint32_t* size,
                                   void** out) {
  Secret answer;
  VTX_TRY(buildAnswer(nonce, seed, hash, blobBytes(encryptedKey), pad, answer));
  ATXorData(ATDataSize(encryptedKey), encryptedKey, pad);
  return handOver(answer, size, out);
}

int32_t ATBProcessLoginAuthBufResp(int32_t context, uint32_t atHandle, uint32_t length,
                                   const void* answer, uint32_t* size, void* out) {
  Secret key;
  const int32_t error = openAnswer(context, atHandle, byteView(answer, length), key);
  return conclude(context, atHandle, error != 0 ? error : deliver(key, size, out));
}

int32_t ATProcessLoginAuthBufResp(int32_t context, uint32_t atHandle, uint32_t length,
                                  const void* answer, void** privateKey) {
  Secret key;
  const int32_t error = openAnswer(context, atHandle, byteView(answer, length), key);
  VTX_TRY(conclude(context, atHandle, error));
  return handOver(key, nullptr, privateKey);
}
