/*
 * Moves crypto blobs into and out of messages, and gives the certificate calls results in memory
 * of their own.
 */
#include "dclient/auth/auth_data.h"

#include "crypto/blob.h"
#include "dsutil/wire/writer.h"

namespace vtx {

// The view points into the message and lives no longer than its buffer. A failed validation is
// stored in the reader, so the caller finds read errors and bad blobs in one place.
ByteView readAuthData(Reader& reader) {
  const ByteView blob = reader.data();
  if (reader.ok()) reader.check(ATValidateData(size32(blob), blob.data()));
  return blob;
}

}  // namespace vtx

using namespace vtx;

int32_t WPutAuthData(uint8_t** cursor, const uint8_t* limit, const void* blob) {
  return writeAt(cursor, limit, [&](Writer& writer) { writer.data(blobBytes(blob)); });
}

int32_t WGetAuthData(const uint8_t** cursor, const uint8_t* limit, const void** blob) {
  return readAt(cursor, limit, [&](Reader& reader) {
    const ByteView bytes = readAuthData(reader);
    // After an error the caller's pointer is left as it was.
    if (reader.ok()) setIfWanted(blob, bytes.data());
  });
}

int32_t DCEncryptWithCertificate(const void* publicKey, uint32_t length, const void* data,
                                 void** encrypted) {
  *encrypted = nullptr;
  Secret result;
  VTX_TRY(encryptTo(publicKey, byteView(data, length), result));
  return handOver(result, nullptr, encrypted);
}

int32_t DCDecryptWithCertificate(const void* publicKey, const void* encrypted, uint32_t* length,
                                 void** data) {
  *data = nullptr;
  Secret result;
  // twoPass is given the call without its last three arguments, capacity, size and out, which it
  // supplies itself to size and fill the result.
  VTX_TRY(twoPass(result, ATDecryptWithCertificate, publicKey, encrypted));
  return handOver(result, length, data);
}
