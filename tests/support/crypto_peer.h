// The crypto service as a server uses it: directly, with a session of its own, so that it works
// whether or not the library is started.
#pragma once

#include <optional>

#include "platform/pkv/pkv.h"
#include "tests/support/bytes.h"

namespace vtx::test {

struct KeyPair {
  Bytes publicKey;
  Bytes privateKey;
};

// Calls that take a blob from the other side validate it, and give nothing when it does not check
// out. The others throw std::runtime_error if they fail.
class CryptoPeer {
 public:
  CryptoPeer();
  CryptoPeer(const CryptoPeer&) = delete;
  CryptoPeer& operator=(const CryptoPeer&) = delete;
  ~CryptoPeer();

  PKVSession* session() const { return session_; }

  KeyPair generateKeyPair() const;
  // Slow: keep the result.
  Bytes hashPassword(uint32_t objectID, const char* password) const;

  Bytes encryptWithSecretKey(const Bytes& key, const Bytes& data) const;
  std::optional<Bytes> decryptWithSecretKey(const Bytes& key, const Bytes& blob) const;

  Bytes encryptWithPublicKey(const Bytes& publicKey, const Bytes& data) const;
  std::optional<Bytes> decryptWithPrivateKey(const Bytes& privateKey, const Bytes& blob) const;

  Bytes encryptWithPrivateKey(const Bytes& privateKey, const Bytes& data) const;
  std::optional<Bytes> decryptWithPublicKey(const Bytes& publicKey, const Bytes& blob) const;

  Bytes makeCredential(uint32_t validFrom, uint32_t validTo, const std::u16string& name) const;
  Bytes makeSignature(const Bytes& credential, const Bytes& privateKey) const;
  Bytes makeProof(const Bytes& data, const Bytes& publicKey, const Bytes& signature) const;
  bool verifyProof(const Bytes& data, const Bytes& publicKey, const Bytes& credential,
                   const Bytes& proof) const;

  bool valid(const Bytes& blob) const;

 private:
  PKVSession* session_ = nullptr;
};

}  // namespace vtx::test
