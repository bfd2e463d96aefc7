#include "platform/pkv/blobs.h"

#include "dsutil/output.h"

namespace vtx::pkv {
namespace {

template <class Blob>
const Blob* overlay(ByteView bytes) {
  return reinterpret_cast<const Blob*>(bytes.data());
}

size_t nameOffset(const Credential* credential) {
  return alignUp(credential->optionalSize, sizeof(char16_t));
}

bool framesCredential(ByteView bytes) {
  if (bytes.size() < sizeof(Credential)) return false;
  const auto* credential = overlay<Credential>(bytes);
  return credential->optionalSize >= 0 && credential->nameSize >= 0 &&
         tailOf(credential).size() == nameOffset(credential) + credential->nameSize;
}

bool framesCertificate(ByteView bytes) {
  if (bytes.size() < sizeof(Certificate)) return false;
  const auto* certificate = overlay<Certificate>(bytes);
  return tailOf(certificate).size() == uint64_t{certificate->issuerSize} +
                                           certificate->subjectSize + certificate->keySize +
                                           certificate->signatureSize;
}

bool isName(ByteView bytes) {
  return !bytes.empty() && bytes.size() % sizeof(char16_t) == 0 &&
         load<char16_t>(bytes.last(sizeof(char16_t)).data()) == 0;
}

bool isBlob(ByteView bytes, Kind kind) {
  return wellFramed(bytes) && overlay<Header>(bytes)->kind == kind;
}

bool hasSoundItems(const Certificate* certificate) {
  const ByteView signature = itemOf(certificate, PBK_ITEM_SIGNATURE);
  return isName(itemOf(certificate, PBK_ITEM_ISSUER)) &&
         isName(itemOf(certificate, PBK_ITEM_SUBJECT)) &&
         isBlob(itemOf(certificate, PBK_ITEM_PUBLIC_KEY), Kind::PublicKey) &&
         (signature.empty() || isBlob(signature, Kind::DetachedSignature));
}

bool wellFormed(ByteView bytes) {
  if (!wellFramed(bytes)) return false;
  if (const auto* credential = blobAs<Credential>(bytes.data())) {
    return isName(tailOf(credential).subspan(nameOffset(credential)));
  }
  const auto* certificate = blobAs<Certificate>(bytes.data());
  return certificate == nullptr || hasSoundItems(certificate);
}

}  // namespace

bool wellFramed(ByteView bytes) {
  const size_t size = bytes.size();
  if (size < sizeof(Header)) return false;
  const auto* header = overlay<Header>(bytes);
  if (header->version != kVersion || header->size != size || header->reserved != 0) return false;

  switch (header->kind) {
    case Kind::PublicKey: return size == sizeof(PublicKey);
    case Kind::PrivateKey: return size == sizeof(PrivateKey);
    case Kind::SecretKeyEncrypted: return size >= sizeof(SecretKeyEncrypted);
    case Kind::PublicKeyEncrypted: return size >= sizeof(PublicKeyEncrypted);
    case Kind::PrivateKeyEncrypted: return size >= sizeof(PrivateKeyEncrypted);
    case Kind::Credential: return framesCredential(bytes);
    case Kind::Delegation: return size == sizeof(Delegation);
    case Kind::Proof: return size == sizeof(Proof);
    case Kind::DetachedSignature: return size == sizeof(DetachedSignature);
    case Kind::Certificate: return framesCertificate(bytes);
  }
  return false;
}

int32_t Output::claim(uint64_t needed) const {
  if (needed > kMaxBlobSize) return ERR_INVALID_PARAMETER;
  setIfWanted(size, static_cast<uint32_t>(needed));
  return data == nullptr || capacity < needed ? ERR_INSUFFICIENT_BUFFER : 0;
}

int32_t reportItem(const void* blob, ByteView item, uint32_t* offset, uint32_t* length) {
  if (item.empty()) return ERR_NO_SUCH_VALUE;
  setIfWanted(offset, static_cast<uint32_t>(item.data() - static_cast<const uint8_t*>(blob)));
  setIfWanted(length, size32(item));
  return 0;
}

ByteView optionalDataOf(const Credential* credential) {
  return tailOf(credential).first(credential->optionalSize);
}

ByteView itemOf(const Certificate* certificate, uint32_t item) {
  const ByteView items = tailOf(certificate);
  const uint32_t namesSize = certificate->issuerSize + certificate->subjectSize;
  switch (item) {
    case PBK_ITEM_ISSUER: return items.first(certificate->issuerSize);
    case PBK_ITEM_SUBJECT: return items.first(namesSize).last(certificate->subjectSize);
    case PBK_ITEM_PUBLIC_KEY: return items.subspan(namesSize, certificate->keySize);
    case PBK_ITEM_SIGNATURE: return items.last(certificate->signatureSize);
    default: return {};
  }
}

}  // namespace vtx::pkv

using namespace vtx;
using namespace vtx::pkv;

uint32_t ATX_DataSize(PKVSession* /*session*/, const void* blob) { return size32(wholeBlob(blob)); }

uint32_t ATBX_GetOpaqueSize(PKVSession* session, const void* key) {
  return ATX_DataSize(session, key);
}

int32_t ATX_ValidateData(PKVSession* /*session*/, uint32_t length, const void* blob) {
  if (length < sizeof(Header)) return ERR_INVALID_REQUEST;
  const ByteView claimed = wholeBlob(blob);
  return claimed.size() <= length && wellFormed(claimed) ? 0 : ERR_INVALID_REQUEST;
}
