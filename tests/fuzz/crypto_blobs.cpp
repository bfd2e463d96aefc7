// Blobs of the crypto service that come from outside: one after its u32 size in a message, read
// as a certificate, a credential, a wrapped key or data, a proof and an encrypted seed; and the
// server's answer to a login, both as a server that knows the password seals it and as raw bytes.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "crypto/auth_buffers.h"
#include "crypto/start.h"
#include "dclient/auth/auth_data.h"
#include "dsutil/sync/critical_section.h"
#include "tests/fuzz/checks.h"
#include "tests/support/crypto_peer.h"
#include "vtx/certificates.h"
#include "vtx/memory.h"
#include "vtx/names.h"

namespace {

using vtx::test::Bytes;

using vtx::fuzz::require;

constexpr int32_t kContext = 0x10007;
constexpr uint32_t kSeed = 0xA1B2C3D4;
constexpr uint8_t kHash[AT_PASSWORD_HASH_SIZE] = {1, 2,  3,  4,  5,  6,  7, 8,
                                                  9, 10, 11, 12, 13, 14, 15};

struct Parties {
  vtx::test::CryptoPeer peer;
  vtx::test::KeyPair server = peer.generateKeyPair();
  Bytes credential = peer.makeCredential(0, UINT32_MAX, u"CN=Eve.O=Sales.ACME.");
  Bytes encryptedSeed =
      peer.encryptWithSecretKey({kHash, kHash + sizeof kHash}, Bytes{}.u32(kSeed));
};

const Parties& parties() {
  static const Parties parties;
  return parties;
}

// The room of exactly `size` bytes, for a call that must stay within it.
std::unique_ptr<uint8_t[]> room(size_t size) { return std::make_unique<uint8_t[]>(size); }

void readCertificate(const void* blob, uint32_t size) {
  const auto subject = room(size);
  const auto issuer = room(size);
  static_cast<void>(ATCertificateInfo(blob, reinterpret_cast<char16_t*>(subject.get()), nullptr,
                                      nullptr, nullptr, reinterpret_cast<char16_t*>(issuer.get())));

  const auto signature = room(size);
  uint32_t signatureSize = 0;
  if (ATCertificateSignature(blob, size, &signatureSize, signature.get()) == 0)
    require(signatureSize <= size);

  uint32_t keySize = 0;
  if (ATCertificatePubKey(blob, 0, &keySize, nullptr) == ERR_INSUFFICIENT_BUFFER) {
    const auto key = room(keySize);
    uint32_t delivered = 0;
    require(ATCertificatePubKey(blob, keySize, &delivered, key.get()) == 0 &&
            delivered == keySize && keySize <= size);
  }
  int32_t order = 0;
  if (ATCertificateCmpPubKeys(blob, blob, &order) == 0) require(order == 0);
  static_cast<void>(ATCertificateVerify(blob, blob));
}

void readCredential(const void* blob, uint32_t size) {
  const auto* bytes = static_cast<const uint8_t*>(blob);
  const uint8_t* validFrom = nullptr;
  const uint8_t* validTo = nullptr;
  const auto name = room(VTX_DN_SIZE);
  if (ATGetCredentialInfo(blob, &validFrom, &validTo, reinterpret_cast<char16_t*>(name.get())) ==
      0) {
    require(validFrom >= bytes && validFrom + 4 <= bytes + size);
    require(validTo >= bytes && validTo + 4 <= bytes + size);
  }
  uint32_t offset = 0;
  uint32_t length = 0;
  if (ATFindOptionalData(blob, &offset, &length) == 0) require(uint64_t{offset} + length <= size);
}

void unwrap(const void* blob) {
  void* out = nullptr;
  uint32_t length = 0;
  if (ATUnWrapData(blob, &length, &out) == 0) DMFree(out);
  if (ATUnWrapKey(kHash, blob, &out) == 0) DMFree(out);
  if (DCDecryptWithCertificate(parties().server.publicKey.data(), blob, &length, &out) == 0)
    DMFree(out);
}

void checkProof(const void* blob) {
  const Parties& known = parties();
  static constexpr uint8_t kData[] = "data";
  static_cast<void>(ATVerifyProof(sizeof kData, kData, known.server.publicKey.data(),
                                  known.credential.data(), blob));
  uint32_t difference = 0;
  static_cast<void>(ATBTestHashValidity(kHash, kSeed, blob, &difference));
}

// A blob after its size, as the replies of the directory carry them.
void readBlob(const uint8_t* data, size_t size) {
  const uint8_t* cursor = data;
  const void* blob = nullptr;
  if (WGetAuthData(&cursor, data + size, &blob) != 0) {
    require(cursor == data);
    return;
  }
  const auto* start = static_cast<const uint8_t*>(blob);
  const uint32_t blobSize = ATDataSize(blob);
  require(start >= data && start + blobSize <= cursor && cursor <= data + size);
  readCertificate(blob, blobSize);
  readCredential(blob, blobSize);
  unwrap(blob);
  checkProof(blob);
}

// How far the server's answer to a login is made by the server and how far it is the input.
enum class Answer {
  Raw,      // the input is the answer
  Sealed,   // sealed around the login's nonce and the input
  Wrapped,  // the input is the user's private key, as the server wraps, masks and seals it
};

// The answer to a login that is pending, from a server that knows the password: it opens the
// login buffer with its private key, and seals with the encrypted seed.
void answerLogin(const uint8_t* data, size_t size, Answer form) {
  const Parties& known = parties();
  uint32_t handle = 0;
  uint32_t loginSize = 0;
  void* login = nullptr;
  require(ATGenerateLoginAuthBuf(kContext, kHash, kSeed, known.server.publicKey.data(), &handle,
                                 &loginSize, &login) == 0);
  const auto opened =
      known.peer.decryptWithPrivateKey(known.server.privateKey, Bytes{login, ATDataSize(login)});
  DMFree(login);
  require(opened.has_value());
  vtx::test::Parser plain{*opened};
  const uint32_t nonce = plain.u32();
  const Bytes pad = plain.counted();

  Bytes answer{data, size};
  if (form == Answer::Wrapped) {
    Bytes masked = known.peer.encryptWithSecretKey({kHash, kHash + sizeof kHash}, answer);
    if (masked.size() > pad.size()) masked.resize(pad.size());
    for (size_t index = 0; index < masked.size(); ++index) masked[index] ^= pad[index];
    answer = Bytes{}.counted(masked);
  }
  if (form != Answer::Raw) {
    answer = known.peer.encryptWithSecretKey(known.encryptedSeed, Bytes{}.u32(nonce).raw(answer));
  }

  const auto exact = room(answer.size());
  std::copy(answer.begin(), answer.end(), exact.get());
  void* privateKey = nullptr;
  if (ATProcessLoginAuthBufResp(kContext, handle, static_cast<uint32_t>(answer.size()), exact.get(),
                                &privateKey) == 0) {
    require(ATValidateData(ATDataSize(privateKey), privateKey) == 0);
    DMFree(privateKey);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  require(SYInit(nullptr) == 0 && ATInit() == 0);
  parties();
  return 0;
}

// The first byte chooses the reader, and the rest is what it reads.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t* rest = data + 1;
  switch (data[0] % 4) {
    case 0: readBlob(rest, size - 1); break;
    case 1: answerLogin(rest, size - 1, Answer::Raw); break;
    case 2: answerLogin(rest, size - 1, Answer::Sealed); break;
    case 3: answerLogin(rest, size - 1, Answer::Wrapped); break;
  }
  return 0;
}
