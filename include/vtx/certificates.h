/* Simple certificates for applications: a subject's name and public key, and the name and perhaps
 * the signature of an issuer. A certificate is a blob of the crypto service (see vtx/crypto.h):
 * pass one from outside the process to ATValidateData first.
 *
 * All buffers are the caller's. ERR_SYSTEM_FAILURE means that a certificate could not be made, or
 * that the item asked for is missing or malformed. */
#pragma once

#include "vtx/api.h"

/* Makes a certificate, signed when `issuerKey`, a private key, is not NULL. The three words are not
 * stored. ERR_INSUFFICIENT_BUFFER gives in `size` the capacity to call again with; success gives
 * the size of the certificate. */
VTX_API int32_t ATCertificateCreate(const char16_t* subject, const void* publicKey,
                                    uint32_t validFrom, uint32_t validTo, uint32_t serial,
                                    const char16_t* issuer, const void* issuerKey,
                                    uint32_t capacity, uint32_t* size, void* out);

/* 0 when the certificate was signed with the key of `signerCertificate`, and
 * ERR_INVALID_CERTIFICATE when it was not. */
VTX_API int32_t ATCertificateVerify(const void* certificate, const void* signerCertificate);

/* Copies out the names; each output may be NULL. A buffer of ATDataSize(certificate) bytes holds
 * either name. The three words are always 0, 0xFFFFFFFF and 0. */
VTX_API int32_t ATCertificateInfo(const void* certificate, char16_t* subject, uint32_t* validFrom,
                                  uint32_t* validTo, uint32_t* serial, char16_t* issuer);

/* Copies out the signature. ERR_INSUFFICIENT_BUFFER leaves `size` as it was. */
VTX_API int32_t ATCertificateSignature(const void* certificate, uint32_t capacity, uint32_t* size,
                                       void* out);

/* Copies out the public key. `size`, which may be NULL, is stored on ERR_INSUFFICIENT_BUFFER too.
 */
VTX_API int32_t ATCertificatePubKey(const void* certificate, uint32_t capacity, uint32_t* size,
                                    void* out);

/* Sets `order` to 0 when both certificates hold the same key, else to another value. */
VTX_API int32_t ATCertificateCmpPubKeys(const void* first, const void* second, int32_t* order);
