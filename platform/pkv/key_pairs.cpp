// Key pairs: making them, encrypting in both directions, and signing.
#include "dsutil/memory/buffer.h"
#include "platform/pkv/blobs.h"

namespace vtx::pkv {
namespace {

constexpr Purpose kPublicKeyPurpose = "pkv2 public key";
constexpr Purpose kPrivateKeyPurpose = "pkv2 private key";
constexpr Purpose kMessagePurpose = "pkv2 message";

// What the key of a public-key encryption is derived from. The two public keys bind the ciphertext
// to this very exchange.
struct Agreement {
  SecretArray<sizeof(Key)> shared;
  Key ephemeral;
  Key recipient;

  Cipher cipher(const PKVSession* session) const {
    return {session, kPublicKeyPurpose, byteView(this, sizeof *this)};
  }
};
static_assert(sizeof(Agreement) == 3 * sizeof(Key));

}  // namespace
}  // namespace vtx::pkv

using namespace vtx;
using namespace vtx::pkv;

int32_t ATX_GenerateKeyPair(PKVSession* /*session*/, uint32_t publicCapacity, uint32_t* publicSize,
                            void* publicKey, uint32_t privateCapacity, uint32_t* privateSize,
                            void* privateKey) {
  const Output publicOutput{publicCapacity, publicSize, publicKey};
  const Output privateOutput{privateCapacity, privateSize, privateKey};
  // Both sizes are reported, and nothing is written, when either buffer falls short.
  const int32_t publicRoom = publicOutput.claim(sizeof(PublicKey));
  VTX_TRY(privateOutput.claim(sizeof(PrivateKey)));
  VTX_TRY(publicRoom);

  PublicKey* published = nullptr;
  PrivateKey* secret = nullptr;
  VTX_TRY(publicOutput.begin(published));
  VTX_TRY(privateOutput.begin(secret));
  VTX_TRY(generateSigningKey(secret->signing, published->verifying));
  return generateAgreementKey(secret->agreement, published->agreement);
}

int32_t ATX_EncryptWithCertificate(PKVSession* session, const void* publicKey, uint32_t length,
                                   const void* data, uint32_t capacity, uint32_t* size, void* out) {
  if (missing(length, data)) return ERR_INVALID_PARAMETER;
  const auto* recipient = blobAs<PublicKey>(publicKey);
  if (recipient == nullptr) return ERR_INVALID_REQUEST;
  const Output output{capacity, size, out};
  PublicKeyEncrypted* blob = nullptr;
  VTX_TRY(output.begin(blob, length));

  SecretArray<sizeof(Key)> ephemeralSecret;
  Agreement agreement{.recipient = recipient->agreement};
  VTX_TRY(generateAgreementKey(ephemeralSecret, blob->ephemeral));
  VTX_TRY(agree(ephemeralSecret, agreement.recipient, agreement.shared, agreement.ephemeral));
  return agreement.cipher(session).seal(headerOf(blob), byteView(data, length), blob->tag,
                                        roomAfter(blob));
}

int32_t ATX_DecryptWithPrivateKey(PKVSession* session, const void* privateKey,
                                  const void* encrypted, uint32_t capacity, uint32_t* size,
                                  void* out) {
  const auto* recipient = blobAs<PrivateKey>(privateKey);
  const auto* blob = blobAs<PublicKeyEncrypted>(encrypted);
  if (recipient == nullptr || blob == nullptr) return ERR_INVALID_REQUEST;
  const Output output{capacity, size, out};
  VTX_TRY(output.claim(tailOf(blob).size()));

  Agreement agreement{.ephemeral = blob->ephemeral};
  VTX_TRY(agree(recipient->agreement, agreement.ephemeral, agreement.shared, agreement.recipient));
  return agreement.cipher(session).unseal(headerOf(blob), tailOf(blob), blob->tag, output.bytes());
}

int32_t ATX_EncryptWithPrivateKey(PKVSession* session, const void* privateKey, uint32_t length,
                                  const void* data, uint32_t capacity, uint32_t* size, void* out) {
  if (missing(length, data)) return ERR_INVALID_PARAMETER;
  const auto* author = blobAs<PrivateKey>(privateKey);
  if (author == nullptr) return ERR_INVALID_REQUEST;
  const Output output{capacity, size, out};
  PrivateKeyEncrypted* blob = nullptr;
  VTX_TRY(output.begin(blob, length));

  copyBytes(roomAfter(blob), byteView(data, length));
  const PKVPiece pieces[] = {{data, length}};
  return sign(session, author->signing, {kPrivateKeyPurpose, pieces}, blob->signature);
}

int32_t ATX_DecryptWithCertificate(PKVSession* session, const void* publicKey,
                                   const void* encrypted, uint32_t capacity, uint32_t* size,
                                   void* out) {
  const auto* author = blobAs<PublicKey>(publicKey);
  const auto* blob = blobAs<PrivateKeyEncrypted>(encrypted);
  if (author == nullptr || blob == nullptr) return ERR_INVALID_REQUEST;
  const Output output{capacity, size, out};
  VTX_TRY(output.claim(tailOf(blob).size()));

  const PKVPiece pieces[] = {piece(tailOf(blob))};
  VTX_TRY(verify(session, author->verifying, {kPrivateKeyPurpose, pieces}, blob->signature));
  copyBytes(out, tailOf(blob));
  return 0;
}

uint32_t ATBX_GetDigitalSignSize(PKVSession* /*session*/) { return sizeof(DetachedSignature); }

int32_t ATBX_DigitalSignAMessage(PKVSession* session, uint32_t count, const PKVPiece* pieces,
                                 const void* privateKey, void* signature, uint32_t* size) {
  if (missing(count, pieces)) return ERR_INVALID_PARAMETER;
  const auto* author = blobAs<PrivateKey>(privateKey);
  if (author == nullptr) return ERR_INVALID_REQUEST;
  const Output output{sizeof(DetachedSignature), size, signature};
  DetachedSignature* blob = nullptr;
  VTX_TRY(output.begin(blob));
  return sign(session, author->signing, {kMessagePurpose, {pieces, count}}, blob->signature);
}

int32_t ATBX_VerifyDigitalSign(PKVSession* session, uint32_t count, const PKVPiece* pieces,
                               const void* publicKey, const void* signature) {
  if (missing(count, pieces)) return ERR_INVALID_PARAMETER;
  const auto* author = blobAs<PublicKey>(publicKey);
  const auto* blob = blobAs<DetachedSignature>(signature);
  if (author == nullptr || blob == nullptr) return ERR_INVALID_REQUEST;
  return verify(session, author->verifying, {kMessagePurpose, {pieces, count}}, blob->signature);
}
