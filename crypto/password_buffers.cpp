// Setting, changing and checking a password.
#include "crypto/auth_buffers.h"
#include "crypto/plain_buffer.h"

namespace vtx {
namespace {

// What a server stores for a new password. It is empty when no password is set.
class NewPassword {
 public:
  static constexpr uint32_t kWords = 3;

  int32_t set(uint32_t objectID, const char* password, const void* privateKey) {
    length_ = password == nullptr ? 0 : size32(std::string_view{password});
    VTX_TRY(hash_.allocate(AT_PASSWORD_HASH_SIZE));
    VTX_TRY(ATHashPassword(objectID, password, hash_.data()));
    return encryptWith(hash_, blobBytes(privateKey), encryptedKey_);
  }

  uint32_t bytes() const { return hash_.size() + encryptedKey_.size(); }
  void write(Writer& writer) const { writer.u32(length_).data(hash_).data(encryptedKey_); }

 private:
  uint32_t length_ = 0;
  Secret hash_;
  Secret encryptedKey_;
};

int32_t buildSetKeys(uint32_t objectID, const char* password, uint32_t seed, const void* serverKey,
                     const void* privateKey, const void* publicKey, Secret& buffer) {
  NewPassword next;
  if (privateKey != nullptr) VTX_TRY(next.set(objectID, password, privateKey));

  const ByteView key = blobBytes(publicKey);
  Secret plain;
  VTX_TRY(
      buildPlain(plain, 4 + NewPassword::kWords, next.bytes() + key.size(), [&](Writer& writer) {
        next.write(writer.u32(0).u32(seed).u32(objectID));
        writer.data(key);
      }));
  return encryptTo(serverKey, plain, buffer);
}

int32_t buildChange(uint32_t objectID, const char* oldPassword, const char* newPassword,
                    uint32_t seed, const void* serverKey, const void* privateKey, Secret& buffer) {
  // The server would replace the user's key with nothing.
  if (privateKey == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  PasswordHash oldHash;
  VTX_TRY(ATHashPassword(objectID, oldPassword, oldHash.data()));
  NewPassword next;
  VTX_TRY(next.set(objectID, newPassword, privateKey));

  Secret plain;
  VTX_TRY(buildPlain(plain, 2 + NewPassword::kWords, oldHash.size() + next.bytes(),
                     [&](Writer& writer) { next.write(writer.u32(seed).data(oldHash)); }));
  return encryptTo(serverKey, plain, buffer);
}

int32_t buildVerify(uint32_t objectID, const char* password, uint32_t seed, const void* serverKey,
                    Secret& buffer) {
  PasswordHash hash;
  VTX_TRY(ATHashPassword(objectID, password, hash.data()));
  Secret encryptedSeed;
  VTX_TRY(encryptSeed(hash, seed, encryptedSeed));
  return encryptTo(serverKey, encryptedSeed, buffer);
}

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t ATBGenerateSetKeysAuthBuf(int32_t /*context*/, uint32_t objectID, const char* password,
                                  uint32_t seed, const void* serverKey, const void* privateKey,
                                  const void* publicKey, uint32_t* size, void* out) {
  Secret buffer;
  VTX_TRY(buildSetKeys(objectID, password, seed, serverKey, privateKey, publicKey, buffer));
  return deliver(buffer, size, out);
}

int32_t ATGenerateSetKeysAuthBuf(int32_t /*context*/, uint32_t objectID, const char* password,
                                 uint32_t seed, const void* serverKey, const void* privateKey,
                                 const void* publicKey, uint32_t* size, void** out) {
  Secret buffer;
  VTX_TRY(buildSetKeys(objectID, password, seed, serverKey, privateKey, publicKey, buffer));
  return handOver(buffer, size, out);
}

int32_t ATBGenerateChangePwdAuthBuf(int32_t /*context*/, uint32_t objectID, const char* oldPassword,
                                    const char* newPassword, uint32_t seed, const void* serverKey,
                                    const void* privateKey, uint32_t* size, void* out) {
  Secret buffer;
  VTX_TRY(buildChange(objectID, oldPassword, newPassword, seed, serverKey, privateKey, buffer));
  return deliver(buffer, size, out);
}

int32_t ATGenerateChangePwdAuthBuf(int32_t /*context*/, uint32_t objectID, const char* oldPassword,
                                   const char* newPassword, uint32_t seed, const void* serverKey,
                                   const void* privateKey, uint32_t* size, void** out) {
  Secret buffer;
  VTX_TRY(buildChange(objectID, oldPassword, newPassword, seed, serverKey, privateKey, buffer));
  return handOver(buffer, size, out);
}

int32_t ATBGenerateVerifyPwdAuthBuf(int32_t /*context*/, uint32_t objectID, const char* password,
                                    uint32_t seed, const void* serverKey, uint32_t* size,
                                    void* out) {
  Secret buffer;
  VTX_TRY(buildVerify(objectID, password, seed, serverKey, buffer));
  return deliver(buffer, size, out);
}

int32_t ATGenerateVerifyPwdAuthBuf(int32_t /*context*/, uint32_t objectID, const char* password,
                                   uint32_t seed, const void* serverKey, uint32_t* size,
                                   void** out) {
  Secret buffer;
  VTX_TRY(buildVerify(objectID, password, seed, serverKey, buffer));
  return handOver(buffer, size, out);
}

int32_t ATBTestHashValidity(const uint8_t* hash, uint32_t seed, const void* encryptedSeed,
                            uint32_t* result) {
  Secret expected;
  VTX_TRY(encryptSeed(hashBytes(hash), seed, expected));
  *result = ATCompareSecretKeyEncrypted(expected.data(), encryptedSeed);
  return 0;
}

int32_t ATTestHashValidity(const uint8_t* hash, uint32_t seed, const void* encryptedSeed,
                           uint32_t* result) {
  return ATBTestHashValidity(hash, seed, encryptedSeed, result);
}

uint32_t ATBTestNullPassword(uint32_t objectID, uint32_t seed, const void* encryptedSeed) {
  PasswordHash hash;
  uint32_t difference = 0;
  return ATHashPassword(objectID, nullptr, hash.data()) == 0 &&
         ATBTestHashValidity(hash.data(), seed, encryptedSeed, &difference) == 0 && difference == 0;
}

uint32_t ATTestNullPassword(uint32_t objectID, uint32_t seed, const void* encryptedSeed) {
  return ATBTestNullPassword(objectID, seed, encryptedSeed);
}
