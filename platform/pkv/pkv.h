/* The interface of libpkv2.so, the crypto service that does all of the library's cryptography. A
 * site can replace the service with one of its own that keeps this contract.
 *
 * Keys, ciphertexts, credentials, signatures and proofs are blobs: runs of bytes, at any alignment,
 * that state their own size. A call trusts that size, so a blob from outside the process must pass
 * ATX_ValidateData first. Only the layout of a credential is known outside the service; see
 * docs/crypto.md.
 *
 * A call that takes `capacity`, `size` and `out` works in two passes. It stores the size of its
 * result, and when `out` is NULL or too small it writes nothing else and returns
 * ERR_INSUFFICIENT_BUFFER. `out` must not overlap an input.
 *
 * Other errors:
 *   ERR_INVALID_REQUEST        a blob is missing, malformed or of the wrong kind
 *   ERR_FAILED_AUTHENTICATION  a ciphertext, signature or proof was changed or is for another key
 *   ERR_INVALID_PARAMETER      another argument is missing or too long
 *   ERR_CRYPTO_NOT_OPEN        the session is NULL, and the call cannot do without one
 *   ERR_SYSTEM_FAILURE         the service ran out of memory or randomness
 *
 * Any number of threads may use one session at once. */
#pragma once

#include "vtx/api.h"
#include "vtx/errors.h"
#include "vtx/module.h"

typedef struct PKVSession PKVSession;

/* One of the runs of bytes that a signed message consists of. */
typedef struct PKVPiece {
  const void* data;
  uint32_t length;
} PKVPiece;

/* The items of a certificate. */
enum { PBK_ITEM_ISSUER = 3, PBK_ITEM_SUBJECT = 4, PBK_ITEM_PUBLIC_KEY = 5, PBK_ITEM_SIGNATURE = 6 };

/* The item of a credential that can be searched for. */
enum { CREDENTIAL_ITEM_OPTIONAL_DATA = 5 };

/* --- Life cycle --- */

/* Counted start and stop. */
VTX_API int32_t ATBX_Start(OVP_ModHandle_t* module);
VTX_API void ATBX_Stop(void);

/* A session of the started service, or NULL. Close it before the last stop. */
VTX_API PKVSession* ATBX_Open(void);
VTX_API void ATBX_Close(PKVSession* session);

/* --- Blobs and bytes --- */

/* The size that a blob states; 0 for NULL. */
VTX_API uint32_t ATX_DataSize(PKVSession* session, const void* blob);
VTX_API uint32_t ATBX_GetOpaqueSize(PKVSession* session, const void* key);

/* 0 when a well-formed blob starts at `blob` and ends within `length` bytes. Safe on any bytes. */
VTX_API int32_t ATX_ValidateData(PKVSession* session, uint32_t length, const void* blob);

VTX_API int32_t ATX_GetRandom(PKVSession* session, uint32_t length, void* out);

/* Mixes bytes into the generator. They need be neither secret nor random. */
VTX_API void ATX_SeedRandom(PKVSession* session, uint32_t length, const void* data);

/* target ^= source */
VTX_API void ATX_XorData(PKVSession* session, uint32_t length, const void* source, void* target);

/* --- Secret keys --- */

/* Derives the 16 bytes of `hash`, slowly. A NULL password is the empty one. */
VTX_API int32_t ATX_HashPassword(PKVSession* session, uint32_t objectID, const char* password,
                                 uint8_t* hash);

/* A key is any run of at least one byte. The same key and data always give the same blob. */
VTX_API int32_t ATX_EncryptWithSecretKey(PKVSession* session, uint32_t keyLength, const void* key,
                                         uint32_t length, const void* data, uint32_t capacity,
                                         uint32_t* size, void* out);
VTX_API int32_t ATX_DecryptWithSecretKey(PKVSession* session, uint32_t keyLength, const void* key,
                                         const void* encrypted, uint32_t capacity, uint32_t* size,
                                         void* out);

/* 0 when both blobs hold the same data under the same key. Takes constant time. */
VTX_API int32_t ATX_CompareSecretKeyEncrypted(PKVSession* session, const void* first,
                                              const void* second);

/* --- Key pairs --- */

/* Two passes for both keys at once. The private key, once encrypted with a secret key, must be no
 * longer than 1024 bytes. */
VTX_API int32_t ATX_GenerateKeyPair(PKVSession* session, uint32_t publicCapacity,
                                    uint32_t* publicSize, void* publicKey, uint32_t privateCapacity,
                                    uint32_t* privateSize, void* privateKey);

/* Data that only the owner of the key pair can read. */
VTX_API int32_t ATX_EncryptWithCertificate(PKVSession* session, const void* publicKey,
                                           uint32_t length, const void* data, uint32_t capacity,
                                           uint32_t* size, void* out);
VTX_API int32_t ATX_DecryptWithPrivateKey(PKVSession* session, const void* privateKey,
                                          const void* encrypted, uint32_t capacity, uint32_t* size,
                                          void* out);

/* Data that only the owner of the key pair can have written. Anyone can read it. */
VTX_API int32_t ATX_EncryptWithPrivateKey(PKVSession* session, const void* privateKey,
                                          uint32_t length, const void* data, uint32_t capacity,
                                          uint32_t* size, void* out);
VTX_API int32_t ATX_DecryptWithCertificate(PKVSession* session, const void* publicKey,
                                           const void* encrypted, uint32_t capacity, uint32_t* size,
                                           void* out);

/* A detached signature. `signature` has room for ATBX_GetDigitalSignSize bytes. */
VTX_API uint32_t ATBX_GetDigitalSignSize(PKVSession* session);
VTX_API int32_t ATBX_DigitalSignAMessage(PKVSession* session, uint32_t count,
                                         const PKVPiece* pieces, const void* privateKey,
                                         void* signature, uint32_t* size);
VTX_API int32_t ATBX_VerifyDigitalSign(PKVSession* session, uint32_t count, const PKVPiece* pieces,
                                       const void* publicKey, const void* signature);

/* --- Credentials --- */

/* States who is logged in, and from when to when in seconds since 1970. */
VTX_API int32_t ATX_MakeCredential(PKVSession* session, uint32_t validFrom, uint32_t validTo,
                                   const char16_t* name, uint32_t capacity, uint32_t* size,
                                   void* out);

/* A secret that stands in for the private key in proofs for this one credential. */
VTX_API int32_t ATX_MakeSignature(PKVSession* session, const void* credential,
                                  const void* privateKey, uint32_t capacity, uint32_t* size,
                                  void* out);

/* Shows, without revealing it, that the holder of `signature` vouches for `data`. */
VTX_API int32_t ATX_MakeProof(PKVSession* session, uint32_t length, const void* data,
                              const void* publicKey, const void* signature, uint32_t capacity,
                              uint32_t* size, void* out);

/* 0 when the proof is valid. The credential's times are the caller's to judge. */
VTX_API int32_t ATX_VerifyProof(PKVSession* session, uint32_t length, const void* data,
                                const void* publicKey, const void* credential, const void* proof);

/* Where an item lies in the credential. ERR_NO_SUCH_VALUE leaves both outputs as they were. */
VTX_API int32_t ATBX_FindItemInCredential(PKVSession* session, const void* credential,
                                          uint32_t item, uint32_t* offset, uint32_t* length);

/* --- Certificates --- */

/* The sizes of a signed certificate whose two names take `nameBytes` together, and of the keys of a
 * pair. `keyType` 0 is the type that ATX_GenerateKeyPair makes. Each output may be NULL. */
VTX_API int32_t ATBX_GetPPKeySizes(PKVSession* session, uint32_t keyType, uint32_t nameBytes,
                                   uint32_t* certificateSize, uint32_t* publicSize,
                                   uint32_t* privateSize);

/* Builds a certificate in two passes; `size` carries the capacity in. The sizes of the names
 * include their terminators, `signature` may be NULL, and the reserved words are 0. */
VTX_API int32_t ATBX_PutPBK(PKVSession* session, const char16_t* issuer, uint32_t issuerSize,
                            const char16_t* subject, uint32_t subjectSize, const void* publicKey,
                            uint32_t keySize, const void* signature, uint32_t reserved1,
                            uint32_t reserved2, void* out, uint32_t* size);

/* Where an item lies in the certificate. ERR_NO_SUCH_VALUE leaves both outputs as they were. */
VTX_API int32_t ATBX_FindItemInPBK(PKVSession* session, const void* certificate, uint32_t item,
                                   uint32_t* offset, uint32_t* length);
