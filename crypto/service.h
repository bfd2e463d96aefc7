// The library's session with the crypto service, and the forwarders that vtx/crypto.h leaves out.
// Each passes its arguments to the service's call with an X in its name; see platform/pkv/pkv.h.
#pragma once

#include "platform/pkv/pkv.h"
#include "vtx/crypto.h"

// Counted. ERR_CRYPTO_NOT_OPEN when the service gives no session.
VTX_API int32_t ATBOpenATB(OVP_ModHandle_t* module);
VTX_API void ATBCloseATB();

VTX_API uint32_t ATBGetOpaqueSize(const void* key);
VTX_API uint32_t ATBGetDigitalSignSize();
VTX_API int32_t ATBGetPPKeySizes(uint32_t keyType, uint32_t nameBytes, uint32_t* certificateSize,
                                 uint32_t* publicSize, uint32_t* privateSize);
VTX_API int32_t ATBDigitalSignAMessage(uint32_t count, const PKVPiece* pieces,
                                       const void* privateKey, void* signature, uint32_t* size);
VTX_API int32_t ATBPutPBK(const char16_t* issuer, uint32_t issuerSize, const char16_t* subject,
                          uint32_t subjectSize, const void* publicKey, uint32_t keySize,
                          const void* signature, uint32_t reserved1, uint32_t reserved2, void* out,
                          uint32_t* size);
VTX_API int32_t ATBFindItemInPBK(const void* certificate, uint32_t item, uint32_t* offset,
                                 uint32_t* length);
VTX_API int32_t ATBFindItemInCredential(const void* credential, uint32_t item, uint32_t* offset,
                                        uint32_t* length);

namespace vtx {

int32_t ATBVerifyDigitalSign(uint32_t count, const PKVPiece* pieces, const void* publicKey,
                             const void* signature);

}  // namespace vtx
