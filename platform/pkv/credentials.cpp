// Credentials and the proofs that authenticate connections. The user's key signs once, to delegate
// to a fresh key, and can then be forgotten; the fresh key signs the proofs.
#include "platform/pkv/blobs.h"

namespace vtx::pkv {
namespace {

constexpr Purpose kWarrantPurpose = "pkv2 warrant";
constexpr Purpose kProofPurpose = "pkv2 proof";

std::array<PKVPiece, 2> warrantPieces(const Warrant& warrant, const Credential* credential) {
  return {piece(warrant.delegate), piece(wholeBlob(credential))};
}

std::array<PKVPiece, 3> proofPieces(const PublicKey* user, const Warrant& warrant, PKVPiece data) {
  return {piece(wholeBlob(user)), PKVPiece{&warrant, sizeof warrant}, data};
}

}  // namespace
}  // namespace vtx::pkv

using namespace vtx;
using namespace vtx::pkv;

int32_t ATX_MakeCredential(PKVSession* /*session*/, uint32_t validFrom, uint32_t validTo,
                           const char16_t* name, uint32_t capacity, uint32_t* size, void* out) {
  if (name == nullptr) return ERR_INVALID_PARAMETER;
  const size_t nameSize = (std::u16string_view{name}.size() + 1) * sizeof(char16_t);
  if (nameSize > INT16_MAX) return ERR_INVALID_PARAMETER;
  const Output output{capacity, size, out};
  Credential* credential = nullptr;
  VTX_TRY(output.begin(credential, nameSize));

  credential->validFrom = validFrom;
  credential->validTo = validTo;
  credential->optionalSize = 0;
  credential->nameSize = static_cast<int16_t>(nameSize);
  copyBytes(roomAfter(credential), byteView(name, nameSize));
  return fillRandom(credential->serial);
}

int32_t ATX_MakeSignature(PKVSession* session, const void* credential, const void* privateKey,
                          uint32_t capacity, uint32_t* size, void* out) {
  const auto* claim = blobAs<Credential>(credential);
  const auto* user = blobAs<PrivateKey>(privateKey);
  if (claim == nullptr || user == nullptr) return ERR_INVALID_REQUEST;
  const Output output{capacity, size, out};
  Delegation* delegation = nullptr;
  VTX_TRY(output.begin(delegation));

  Warrant& warrant = delegation->warrant;
  VTX_TRY(generateSigningKey(delegation->delegateSecret, warrant.delegate));
  return sign(session, user->signing, {kWarrantPurpose, warrantPieces(warrant, claim)},
              warrant.byUser);
}

int32_t ATX_MakeProof(PKVSession* session, uint32_t length, const void* data, const void* publicKey,
                      const void* signature, uint32_t capacity, uint32_t* size, void* out) {
  const auto* user = blobAs<PublicKey>(publicKey);
  const auto* delegation = blobAs<Delegation>(signature);
  if (user == nullptr || delegation == nullptr) return ERR_INVALID_REQUEST;
  const Output output{capacity, size, out};
  Proof* proof = nullptr;
  VTX_TRY(output.begin(proof));

  proof->warrant = delegation->warrant;
  return sign(session, delegation->delegateSecret,
              {kProofPurpose, proofPieces(user, proof->warrant, {data, length})},
              proof->byDelegate);
}

int32_t ATX_VerifyProof(PKVSession* session, uint32_t length, const void* data,
                        const void* publicKey, const void* credential, const void* proof) {
  const auto* user = blobAs<PublicKey>(publicKey);
  const auto* claim = blobAs<Credential>(credential);
  const auto* shown = blobAs<Proof>(proof);
  if (user == nullptr || claim == nullptr || shown == nullptr) return ERR_INVALID_REQUEST;

  const Warrant& warrant = shown->warrant;
  VTX_TRY(verify(session, user->verifying, {kWarrantPurpose, warrantPieces(warrant, claim)},
                 warrant.byUser));
  return verify(session, warrant.delegate,
                {kProofPurpose, proofPieces(user, warrant, {data, length})}, shown->byDelegate);
}

int32_t ATBX_FindItemInCredential(PKVSession* /*session*/, const void* credential, uint32_t item,
                                  uint32_t* offset, uint32_t* length) {
  const auto* blob = blobAs<Credential>(credential);
  if (blob == nullptr) return ERR_INVALID_REQUEST;
  const ByteView found = item == CREDENTIAL_ITEM_OPTIONAL_DATA ? optionalDataOf(blob) : ByteView{};
  return reportItem(blob, found, offset, length);
}
