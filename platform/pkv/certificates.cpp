// Certificates: two names, a public key and perhaps a signature in one blob.
#include "dsutil/output.h"
#include "platform/pkv/blobs.h"

using namespace vtx;
using namespace vtx::pkv;

int32_t ATBX_GetPPKeySizes(PKVSession* /*session*/, uint32_t keyType, uint32_t nameBytes,
                           uint32_t* certificateSize, uint32_t* publicSize, uint32_t* privateSize) {
  constexpr uint32_t kFixed = sizeof(Certificate) + sizeof(PublicKey) + sizeof(DetachedSignature);
  if (keyType != 0 || nameBytes > kMaxBlobSize - kFixed) return ERR_INVALID_PARAMETER;
  setIfWanted(certificateSize, kFixed + nameBytes);
  setIfWanted(publicSize, sizeof(PublicKey));
  setIfWanted(privateSize, sizeof(PrivateKey));
  return 0;
}

int32_t ATBX_PutPBK(PKVSession* session, const char16_t* issuer, uint32_t issuerSize,
                    const char16_t* subject, uint32_t subjectSize, const void* publicKey,
                    uint32_t keySize, const void* signature, uint32_t reserved1, uint32_t reserved2,
                    void* out, uint32_t* size) {
  if (issuer == nullptr || subject == nullptr || size == nullptr || reserved1 != 0 ||
      reserved2 != 0) {
    return ERR_INVALID_PARAMETER;
  }
  // Checked before anything is written: a private key given by mistake must not reach `out`.
  if (blobAs<PublicKey>(publicKey) == nullptr || keySize != sizeof(PublicKey)) {
    return ERR_INVALID_REQUEST;
  }
  const ByteView items[] = {byteView(issuer, issuerSize), byteView(subject, subjectSize),
                            wholeBlob(publicKey), wholeBlob(signature)};
  const uint32_t signatureSize = size32(wholeBlob(signature));
  const Output output{*size, size, out};
  Certificate* certificate = nullptr;
  VTX_TRY(output.begin(certificate, uint64_t{issuerSize} + subjectSize + keySize + signatureSize));

  *certificate = {certificate->header, issuerSize, subjectSize, keySize, signatureSize};
  uint8_t* next = roomAfter(certificate);
  for (const ByteView item : items) {
    copyBytes(next, item);
    next += item.size();
  }
  return ATX_ValidateData(session, *size, out);
}

int32_t ATBX_FindItemInPBK(PKVSession* /*session*/, const void* certificate, uint32_t item,
                           uint32_t* offset, uint32_t* length) {
  const auto* blob = blobAs<Certificate>(certificate);
  if (blob == nullptr) return ERR_INVALID_REQUEST;
  return reportItem(blob, itemOf(blob, item), offset, length);
}
