#include "platform/pkv/primitives.h"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include "dsutil/memory/buffer.h"
#include "platform/pkv/session.h"

namespace vtx::pkv {
namespace {

// Every stored password hash depends on these. They come to 32 MiB of memory.
constexpr uint64_t kScryptCost = uint64_t{1} << 15;
constexpr uint32_t kScryptBlockSize = 8;
constexpr uint32_t kScryptParallelism = 1;

constexpr size_t kSivKeySize = 64;

using Digest = std::array<uint8_t, SHA512_DIGEST_LENGTH>;
using KeyHandle = Handle<EVP_PKEY, EVP_PKEY_free>;
using CipherContext = Handle<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>;
using DigestContext = Handle<EVP_MD_CTX, EVP_MD_CTX_free>;

// Drops the errors that OpenSSL queues within its scope.
class QuietErrors {
 public:
  QuietErrors() { ERR_set_mark(); }
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;
  ~QuietErrors() { ERR_pop_to_mark(); }
};

int32_t require(bool succeeded, int32_t error = ERR_SYSTEM_FAILURE) {
  return succeeded ? 0 : error;
}

int32_t requireOpen(const PKVSession* session) {
  return require(session != nullptr, ERR_CRYPTO_NOT_OPEN);
}

OSSL_PARAM octets(const char* name, const auto& bytes) {
  const void* data = bytes.data();
  return OSSL_PARAM_construct_octet_string(name, const_cast<void*>(data), bytes.size());
}

int32_t derive(EVP_KDF* function, const OSSL_PARAM* parameters, ByteSpan out) {
  const Handle<EVP_KDF_CTX, EVP_KDF_CTX_free> context{EVP_KDF_CTX_new(function)};
  return require(context && EVP_KDF_derive(context.get(), out.data(), out.size(), parameters) == 1);
}

enum class Direction { Decrypt = 0, Encrypt = 1 };

int32_t startCipher(const Cipher& cipher, Direction direction, CipherContext& context) {
  VTX_TRY(requireOpen(cipher.session));
  char digest[] = "SHA256";
  const OSSL_PARAM parameters[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      octets(OSSL_KDF_PARAM_KEY, cipher.secret), octets(OSSL_KDF_PARAM_INFO, cipher.purpose),
      OSSL_PARAM_construct_end()};
  SecretArray<kSivKeySize> key;
  VTX_TRY(derive(cipher.session->hkdf.get(), parameters, key));

  context.reset(EVP_CIPHER_CTX_new());
  return require(context &&
                 EVP_CipherInit_ex2(context.get(), cipher.session->aesSiv.get(), key.data(),
                                    nullptr, static_cast<int>(direction), nullptr) == 1);
}

bool runCipher(EVP_CIPHER_CTX* context, ByteView header, ByteView in, uint8_t* out) {
  int written = 0;
  return EVP_CipherUpdate(context, nullptr, &written, header.data(),
                          static_cast<int>(header.size())) == 1 &&
         EVP_CipherUpdate(context, out, &written, in.data(), static_cast<int>(in.size())) == 1 &&
         EVP_CipherFinal_ex(context, out, &written) == 1;
}

// OpenSSL 3.0 cannot run SIV over no data, so empty data gets the tag of one zero byte. The header
// states the size, which keeps the two apart.
int32_t tagOfNothing(const Cipher& cipher, ByteView header, Tag& tag) {
  const std::array<uint8_t, 1> zero{};
  uint8_t dropped = 0;
  return cipher.seal(header, zero, tag, &dropped);
}

int32_t digestOf(const PKVSession* session, Message message, Digest& digest) {
  VTX_TRY(requireOpen(session));
  const DigestContext context{EVP_MD_CTX_new()};
  VTX_TRY(
      require(context && EVP_DigestInit_ex2(context.get(), session->sha512.get(), nullptr) == 1));

  const auto add = [&](PKVPiece next) {
    VTX_TRY(require(next.data != nullptr || next.length == 0, ERR_INVALID_PARAMETER));
    return require(EVP_DigestUpdate(context.get(), &next.length, sizeof next.length) == 1 &&
                   EVP_DigestUpdate(context.get(), next.data, next.length) == 1);
  };
  VTX_TRY(add({message.purpose.data(), size32(message.purpose)}));
  for (const PKVPiece& next : message.pieces) VTX_TRY(add(next));
  return require(EVP_DigestFinal_ex(context.get(), digest.data(), nullptr) == 1);
}

KeyHandle loadSecret(int type, const Key& key) {
  return KeyHandle{EVP_PKEY_new_raw_private_key(type, nullptr, key.data(), key.size())};
}

KeyHandle loadPublic(int type, const Key& key) {
  return KeyHandle{EVP_PKEY_new_raw_public_key(type, nullptr, key.data(), key.size())};
}

int32_t publicHalf(const KeyHandle& pair, Key& out) {
  size_t size = out.size();
  return require(pair && EVP_PKEY_get_raw_public_key(pair.get(), out.data(), &size) == 1);
}

// On both curves any 32 bytes are a private key.
int32_t generateKey(int type, Key& secret, Key& published) {
  const QuietErrors quiet;
  VTX_TRY(require(RAND_priv_bytes_ex(nullptr, secret.data(), secret.size(), 0) == 1));
  return publicHalf(loadSecret(type, secret), published);
}

}  // namespace

int32_t fillRandom(ByteSpan out) {
  const QuietErrors quiet;
  return require(RAND_bytes_ex(nullptr, out.data(), out.size(), 0) == 1);
}

int32_t stretchPassword(const PKVSession* session, std::string_view password, ByteView salt,
                        ByteSpan out) {
  VTX_TRY(requireOpen(session));
  const QuietErrors quiet;
  uint64_t cost = kScryptCost;
  uint32_t blockSize = kScryptBlockSize;
  uint32_t parallelism = kScryptParallelism;
  const OSSL_PARAM parameters[] = {
      octets(OSSL_KDF_PARAM_PASSWORD, password),
      octets(OSSL_KDF_PARAM_SALT, salt),
      OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_SCRYPT_N, &cost),
      OSSL_PARAM_construct_uint32(OSSL_KDF_PARAM_SCRYPT_R, &blockSize),
      OSSL_PARAM_construct_uint32(OSSL_KDF_PARAM_SCRYPT_P, &parallelism),
      OSSL_PARAM_construct_end()};
  return derive(session->scrypt.get(), parameters, out);
}

int32_t Cipher::seal(ByteView header, ByteView plain, Tag& tag, uint8_t* sealed) const {
  if (plain.empty()) return tagOfNothing(*this, header, tag);
  const QuietErrors quiet;
  CipherContext context;
  VTX_TRY(startCipher(*this, Direction::Encrypt, context));
  return require(runCipher(context.get(), header, plain, sealed) &&
                 EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_GET_TAG, sizeof tag, &tag) == 1);
}

int32_t Cipher::unseal(ByteView header, ByteView sealed, const Tag& tag, uint8_t* plain) const {
  Tag expected = tag;
  if (sealed.empty()) {
    VTX_TRY(tagOfNothing(*this, header, expected));
    return require(CRYPTO_memcmp(&expected, &tag, sizeof tag) == 0, ERR_FAILED_AUTHENTICATION);
  }

  const QuietErrors quiet;
  CipherContext context;
  VTX_TRY(startCipher(*this, Direction::Decrypt, context));
  VTX_TRY(require(
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_SET_TAG, sizeof expected, &expected) == 1));
  if (runCipher(context.get(), header, sealed, plain)) return 0;
  wipe({plain, sealed.size()});
  return ERR_FAILED_AUTHENTICATION;
}

int32_t generateSigningKey(Key& secret, Key& verifying) {
  return generateKey(EVP_PKEY_ED25519, secret, verifying);
}

int32_t sign(const PKVSession* session, const Key& secret, Message message, Signature& signature) {
  const QuietErrors quiet;
  Digest digest;
  VTX_TRY(digestOf(session, message, digest));

  const KeyHandle key = loadSecret(EVP_PKEY_ED25519, secret);
  const DigestContext context{EVP_MD_CTX_new()};
  VTX_TRY(require(key && context &&
                  EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1));
  size_t size = signature.size();
  return require(
      EVP_DigestSign(context.get(), signature.data(), &size, digest.data(), digest.size()) == 1);
}

int32_t verify(const PKVSession* session, const Key& verifying, Message message,
               const Signature& signature) {
  const QuietErrors quiet;
  Digest digest;
  VTX_TRY(digestOf(session, message, digest));

  const KeyHandle key = loadPublic(EVP_PKEY_ED25519, verifying);
  const DigestContext context{EVP_MD_CTX_new()};
  VTX_TRY(require(key && context &&
                  EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1));
  return require(EVP_DigestVerify(context.get(), signature.data(), signature.size(), digest.data(),
                                  digest.size()) == 1,
                 ERR_FAILED_AUTHENTICATION);
}

int32_t generateAgreementKey(Key& secret, Key& published) {
  return generateKey(EVP_PKEY_X25519, secret, published);
}

int32_t agree(const Key& secret, const Key& peer, Key& shared, Key& published) {
  const QuietErrors quiet;
  const KeyHandle ours = loadSecret(EVP_PKEY_X25519, secret);
  VTX_TRY(publicHalf(ours, published));

  const KeyHandle theirs = loadPublic(EVP_PKEY_X25519, peer);
  const Handle<EVP_PKEY_CTX, EVP_PKEY_CTX_free> context{EVP_PKEY_CTX_new(ours.get(), nullptr)};
  VTX_TRY(require(theirs && context && EVP_PKEY_derive_init(context.get()) == 1 &&
                  EVP_PKEY_derive_set_peer(context.get(), theirs.get()) == 1));
  // This fails for a peer of small order, with which everyone would agree on the same secret.
  size_t size = shared.size();
  return require(EVP_PKEY_derive(context.get(), shared.data(), &size) == 1,
                 ERR_FAILED_AUTHENTICATION);
}

}  // namespace vtx::pkv
