// Blobs of the crypto service in messages, and encrypting for and decrypting from a key's owner.
#pragma once

#include "dsutil/wire/reader.h"

// A blob after its u32 size. One that is read has passed ATValidateData, and lies in the message.
VTX_API int32_t WPutAuthData(uint8_t** cursor, const uint8_t* limit, const void* blob);
VTX_API int32_t WGetAuthData(const uint8_t** cursor, const uint8_t* limit, const void** blob);

// The AT calls of these names, with a result that the caller frees with DMFree; null after an
// error.
VTX_API int32_t DCEncryptWithCertificate(const void* publicKey, uint32_t length, const void* data,
                                         void** encrypted);
VTX_API int32_t DCDecryptWithCertificate(const void* publicKey, const void* encrypted,
                                         uint32_t* length, void** data);

namespace vtx {

// To be used only if the reader is ok afterwards.
ByteView readAuthData(Reader& reader);

}  // namespace vtx
