#include "tests/support/crypto_peer.h"

#include <stdexcept>

namespace vtx::test {
namespace {

void require(bool succeeded) {
  if (!succeeded) throw std::runtime_error("the crypto service failed");
}

template <class Call, class... Arguments>
std::optional<Bytes> attempt(Call call, Arguments... arguments) {
  uint32_t size = 0;
  if (call(arguments..., 0, &size, nullptr) != ERR_INSUFFICIENT_BUFFER) return std::nullopt;
  // Even an empty result needs a buffer.
  Bytes result = Bytes{}.fill(std::max(size, 1u));
  if (call(arguments..., size, &size, result.data()) != 0) return std::nullopt;
  return result.slice(0, size);
}

template <class Call, class... Arguments>
Bytes insist(Call call, Arguments... arguments) {
  const std::optional<Bytes> result = attempt(call, arguments...);
  require(result.has_value());
  return *result;
}

}  // namespace

CryptoPeer::CryptoPeer() {
  require(ATBX_Start(nullptr) == 0);
  session_ = ATBX_Open();
  require(session_ != nullptr);
}

CryptoPeer::~CryptoPeer() {
  ATBX_Close(session_);
  ATBX_Stop();
}

KeyPair CryptoPeer::generateKeyPair() const {
  uint32_t publicSize = 0;
  uint32_t privateSize = 0;
  ATX_GenerateKeyPair(session_, 0, &publicSize, nullptr, 0, &privateSize, nullptr);
  KeyPair pair{Bytes{}.fill(publicSize), Bytes{}.fill(privateSize)};
  require(ATX_GenerateKeyPair(session_, publicSize, &publicSize, pair.publicKey.data(), privateSize,
                              &privateSize, pair.privateKey.data()) == 0);
  return pair;
}

Bytes CryptoPeer::hashPassword(uint32_t objectID, const char* password) const {
  Bytes hash = Bytes{}.fill(16);
  require(ATX_HashPassword(session_, objectID, password, hash.data()) == 0);
  return hash;
}

Bytes CryptoPeer::encryptWithSecretKey(const Bytes& key, const Bytes& data) const {
  return insist(ATX_EncryptWithSecretKey, session_, key.size(), key.data(), data.size(),
                data.data());
}

std::optional<Bytes> CryptoPeer::decryptWithSecretKey(const Bytes& key, const Bytes& blob) const {
  if (!valid(blob)) return std::nullopt;
  return attempt(ATX_DecryptWithSecretKey, session_, key.size(), key.data(), blob.data());
}

Bytes CryptoPeer::encryptWithPublicKey(const Bytes& publicKey, const Bytes& data) const {
  return insist(ATX_EncryptWithCertificate, session_, publicKey.data(), data.size(), data.data());
}

std::optional<Bytes> CryptoPeer::decryptWithPrivateKey(const Bytes& privateKey,
                                                       const Bytes& blob) const {
  if (!valid(blob)) return std::nullopt;
  return attempt(ATX_DecryptWithPrivateKey, session_, privateKey.data(), blob.data());
}

Bytes CryptoPeer::encryptWithPrivateKey(const Bytes& privateKey, const Bytes& data) const {
  return insist(ATX_EncryptWithPrivateKey, session_, privateKey.data(), data.size(), data.data());
}

std::optional<Bytes> CryptoPeer::decryptWithPublicKey(const Bytes& publicKey,
                                                      const Bytes& blob) const {
  if (!valid(blob)) return std::nullopt;
  return attempt(ATX_DecryptWithCertificate, session_, publicKey.data(), blob.data());
}

Bytes CryptoPeer::makeCredential(uint32_t validFrom, uint32_t validTo,
                                 const std::u16string& name) const {
  return insist(ATX_MakeCredential, session_, validFrom, validTo, name.c_str());
}

Bytes CryptoPeer::makeSignature(const Bytes& credential, const Bytes& privateKey) const {
  return insist(ATX_MakeSignature, session_, credential.data(), privateKey.data());
}

Bytes CryptoPeer::makeProof(const Bytes& data, const Bytes& publicKey,
                            const Bytes& signature) const {
  return insist(ATX_MakeProof, session_, data.size(), data.data(), publicKey.data(),
                signature.data());
}

bool CryptoPeer::verifyProof(const Bytes& data, const Bytes& publicKey, const Bytes& credential,
                             const Bytes& proof) const {
  return valid(credential) && valid(proof) &&
         ATX_VerifyProof(session_, data.size(), data.data(), publicKey.data(), credential.data(),
                         proof.data()) == 0;
}

bool CryptoPeer::valid(const Bytes& blob) const {
  return ATX_ValidateData(session_, blob.size(), blob.data()) == 0;
}

}  // namespace vtx::test
