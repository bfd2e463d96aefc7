#include "vtx/certificates.h"

#include "crypto/blob.h"
#include "crypto/service.h"
#include "dsutil/text/unicode_string.h"
#include "dsutil/wire/reader.h"

namespace vtx {
namespace {

// What a signature covers, in order.
constexpr std::array<uint32_t, 3> kSignedItems = {PBK_ITEM_ISSUER, PBK_ITEM_SUBJECT,
                                                  PBK_ITEM_PUBLIC_KEY};
using SignedPieces = std::array<PKVPiece, kSignedItems.size()>;

// The service's own reasons mean nothing to an application.
int32_t asSystemFailure(int32_t result) {
  return result == 0 ? 0 : DSMakeError(ERR_SYSTEM_FAILURE);
}

int32_t findItem(const void* certificate, uint32_t item, ByteView& found) {
  uint32_t offset = 0;
  uint32_t length = 0;
  Reader reader{blobBytes(certificate)};
  reader.check(ATBFindItemInPBK(certificate, item, &offset, &length));
  if (length == 0) reader.fail();
  found = reader.skip(offset).bytes(length);
  return reader.errorAs(ERR_SYSTEM_FAILURE);
}

// An item that will be taken at the size it states itself.
int32_t findBlob(const void* certificate, uint32_t item, ByteView& found) {
  VTX_TRY(findItem(certificate, item, found));
  return asSystemFailure(ATValidateData(size32(found), found.data()));
}

int32_t copyName(const void* certificate, uint32_t item, char16_t* name) {
  if (name == nullptr) return 0;
  ByteView found;
  VTX_TRY(findItem(certificate, item, found));
  Reader reader{found};
  reader.text(found.size());
  VTX_TRY(reader.errorAs(ERR_SYSTEM_FAILURE));
  copyBytes(name, found);
  return 0;
}

int32_t signPieces(const SignedPieces& pieces, const void* privateKey, Buffer& signature) {
  uint32_t size = ATBGetDigitalSignSize();
  VTX_TRY(signature.allocate(size));
  return asSystemFailure(
      ATBDigitalSignAMessage(size32(pieces), pieces.data(), privateKey, signature.data(), &size));
}

int32_t verifySignature(const void* certificate, const void* signerCertificate) {
  SignedPieces pieces;
  for (size_t index = 0; index < pieces.size(); ++index) {
    ByteView item;
    VTX_TRY(findItem(certificate, kSignedItems[index], item));
    pieces[index] = {item.data(), size32(item)};
  }
  ByteView signature;
  ByteView signerKey;
  VTX_TRY(findBlob(certificate, PBK_ITEM_SIGNATURE, signature));
  VTX_TRY(findBlob(signerCertificate, PBK_ITEM_PUBLIC_KEY, signerKey));
  return ATBVerifyDigitalSign(size32(pieces), pieces.data(), signerKey.data(), signature.data());
}

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t ATCertificateCreate(const char16_t* subject, const void* publicKey, uint32_t /*validFrom*/,
                            uint32_t /*validTo*/, uint32_t /*serial*/, const char16_t* issuer,
                            const void* issuerKey, uint32_t capacity, uint32_t* size, void* out) {
  if (subject == nullptr || issuer == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  const uint32_t subjectSize = DSunisize(subject);
  const uint32_t issuerSize = DSunisize(issuer);
  const uint32_t keySize = ATBGetOpaqueSize(publicKey);
  VTX_TRY(asSystemFailure(ATBGetPPKeySizes(0, subjectSize + issuerSize, size, nullptr, nullptr)));
  if (out == nullptr || *size > capacity) return DSMakeError(ERR_INSUFFICIENT_BUFFER);

  Buffer signature;
  if (issuerKey != nullptr) {
    const SignedPieces pieces{{{issuer, issuerSize}, {subject, subjectSize}, {publicKey, keySize}}};
    VTX_TRY(signPieces(pieces, issuerKey, signature));
  }
  return asSystemFailure(ATBPutPBK(issuer, issuerSize, subject, subjectSize, publicKey, keySize,
                                   signature.data(), 0, 0, out, size));
}

int32_t ATCertificateVerify(const void* certificate, const void* signerCertificate) {
  const int32_t error = verifySignature(certificate, signerCertificate);
  return error == 0 ? 0 : DSMakeError(ERR_INVALID_CERTIFICATE);
}

int32_t ATCertificateInfo(const void* certificate, char16_t* subject, uint32_t* validFrom,
                          uint32_t* validTo, uint32_t* serial, char16_t* issuer) {
  VTX_TRY(copyName(certificate, PBK_ITEM_SUBJECT, subject));
  VTX_TRY(copyName(certificate, PBK_ITEM_ISSUER, issuer));
  setIfWanted(validFrom, 0);
  setIfWanted(validTo, UINT32_MAX);
  setIfWanted(serial, 0);
  return 0;
}

int32_t ATCertificateSignature(const void* certificate, uint32_t capacity, uint32_t* size,
                               void* out) {
  ByteView signature;
  VTX_TRY(findBlob(certificate, PBK_ITEM_SIGNATURE, signature));
  VTX_TRY(deliver(signature, &capacity, out));
  setIfWanted(size, size32(signature));
  return 0;
}

int32_t ATCertificatePubKey(const void* certificate, uint32_t capacity, uint32_t* size, void* out) {
  ByteView key;
  VTX_TRY(findBlob(certificate, PBK_ITEM_PUBLIC_KEY, key));
  setIfWanted(size, size32(key));
  return deliver(key, &capacity, out);
}

int32_t ATCertificateCmpPubKeys(const void* first, const void* second, int32_t* order) {
  ByteView firstKey;
  ByteView secondKey;
  VTX_TRY(findItem(first, PBK_ITEM_PUBLIC_KEY, firstKey));
  VTX_TRY(findItem(second, PBK_ITEM_PUBLIC_KEY, secondKey));
  *order = firstKey.size() != secondKey.size()
               ? -1
               : std::memcmp(firstKey.data(), secondKey.data(), firstKey.size());
  return 0;
}
