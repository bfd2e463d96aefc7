// Random bytes, password hashes, and encryption with a key that both sides know.
#include <algorithm>
#include <climits>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "platform/pkv/blobs.h"

namespace vtx::pkv {
namespace {

constexpr Purpose kSecretKeyPurpose = "pkv2 secret key";
constexpr Purpose kPasswordPurpose = "pkv2 password";
constexpr size_t kHashSize = 16;

}  // namespace
}  // namespace vtx::pkv

using namespace vtx;
using namespace vtx::pkv;

int32_t ATX_GetRandom(PKVSession* /*session*/, uint32_t length, void* out) {
  return missing(length, out) ? ERR_INVALID_PARAMETER : fillRandom(byteSpan(out, length));
}

// The bytes may come from a peer, so they count for no entropy.
void ATX_SeedRandom(PKVSession* /*session*/, uint32_t length, const void* data) {
  if (data != nullptr) RAND_add(data, static_cast<int>(std::min<uint32_t>(length, INT_MAX)), 0);
}

void ATX_XorData(PKVSession* /*session*/, uint32_t length, const void* source, void* target) {
  const auto* next = static_cast<const uint8_t*>(source);
  for (uint8_t& byte : byteSpan(target, length)) byte ^= *next++;
}

int32_t ATX_HashPassword(PKVSession* session, uint32_t objectID, const char* password,
                         uint8_t* hash) {
  if (hash == nullptr) return ERR_INVALID_PARAMETER;
  std::array<uint8_t, kPasswordPurpose.size() + sizeof objectID> salt;
  std::copy(kPasswordPurpose.begin(), kPasswordPurpose.end(), salt.begin());
  store(&salt[kPasswordPurpose.size()], objectID);
  return stretchPassword(session, password == nullptr ? "" : password, salt, {hash, kHashSize});
}

int32_t ATX_EncryptWithSecretKey(PKVSession* session, uint32_t keyLength, const void* key,
                                 uint32_t length, const void* data, uint32_t capacity,
                                 uint32_t* size, void* out) {
  if (key == nullptr || keyLength == 0 || missing(length, data)) return ERR_INVALID_PARAMETER;
  const Output output{capacity, size, out};
  SecretKeyEncrypted* blob = nullptr;
  VTX_TRY(output.begin(blob, length));

  const Cipher cipher{session, kSecretKeyPurpose, byteView(key, keyLength)};
  return cipher.seal(headerOf(blob), byteView(data, length), blob->tag, roomAfter(blob));
}

int32_t ATX_DecryptWithSecretKey(PKVSession* session, uint32_t keyLength, const void* key,
                                 const void* encrypted, uint32_t capacity, uint32_t* size,
                                 void* out) {
  if (key == nullptr || keyLength == 0) return ERR_INVALID_PARAMETER;
  const auto* blob = blobAs<SecretKeyEncrypted>(encrypted);
  if (blob == nullptr) return ERR_INVALID_REQUEST;
  const Output output{capacity, size, out};
  VTX_TRY(output.claim(tailOf(blob).size()));

  const Cipher cipher{session, kSecretKeyPurpose, byteView(key, keyLength)};
  return cipher.unseal(headerOf(blob), tailOf(blob), blob->tag, output.bytes());
}

int32_t ATX_CompareSecretKeyEncrypted(PKVSession* /*session*/, const void* first,
                                      const void* second) {
  if (blobAs<SecretKeyEncrypted>(first) == nullptr ||
      blobAs<SecretKeyEncrypted>(second) == nullptr) {
    return ERR_INVALID_REQUEST;
  }
  const size_t size = wholeBlob(first).size();
  return size != wholeBlob(second).size() || CRYPTO_memcmp(first, second, size) != 0;
}
