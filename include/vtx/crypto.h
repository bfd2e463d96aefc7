/* Keys, encryption, credentials and proofs. The crypto service libpkv2.so does the work; the
 * library must be started.
 *
 * Keys, ciphertexts, credentials, signatures and proofs are blobs: runs of bytes that state their
 * own size. A call trusts that size, so pass a blob from outside the process to ATValidateData
 * first.
 *
 * A call that takes `capacity`, `size` and `out` works in two passes. It stores the size of its
 * result, and when `out` is NULL or too small it returns ERR_INSUFFICIENT_BUFFER: allocate that
 * size and call again. All buffers are the caller's, who should wipe those that held a secret.
 *
 * ERR_INVALID_REQUEST means a blob that is malformed or of the wrong kind, and
 * ERR_FAILED_AUTHENTICATION one that was changed or belongs to another key. */
#pragma once

#include "vtx/api.h"

#define AT_PASSWORD_HASH_SIZE 16

/* The size of a blob in bytes; 0 for NULL. */
VTX_API uint32_t ATDataSize(const void* blob);

/* 0 when a well-formed blob starts at `blob` and ends within `length` bytes. Safe on any bytes. */
VTX_API int32_t ATValidateData(uint32_t length, const void* blob);

/* Fills `out` with random bytes that are fit for keys. Do not use them after an error. */
VTX_API int32_t ATGetRandom(uint32_t length, void* out);

/* Mixes bytes into the generator, which does not depend on them. */
VTX_API void ATSeedRandom(uint32_t length, const void* data);

/* target ^= source */
VTX_API void ATXorData(uint32_t length, const void* source, void* target);

/* Derives the AT_PASSWORD_HASH_SIZE bytes that stand for an object's password. It is slow on
 * purpose, and fails when memory is short. A NULL password is the empty one. */
VTX_API int32_t ATHashPassword(uint32_t objectID, const char* password, uint8_t* hash);

/* Encrypts data into a blob, and back. The same key and data always give the same blob. */
VTX_API int32_t ATEncryptWithSecretKey(uint32_t keyLength, const void* key, uint32_t length,
                                       const void* data, uint32_t capacity, uint32_t* size,
                                       void* out);
VTX_API int32_t ATDecryptWithSecretKey(uint32_t keyLength, const void* key, const void* encrypted,
                                       uint32_t capacity, uint32_t* size, void* out);

/* 0 when both blobs hold the same data under the same secret key. Takes constant time. */
VTX_API int32_t ATCompareSecretKeyEncrypted(const void* first, const void* second);

/* Makes a key pair, in two passes for both keys at once. */
VTX_API int32_t ATGenerateKeyPair(uint32_t publicCapacity, uint32_t* publicSize, void* publicKey,
                                  uint32_t privateCapacity, uint32_t* privateSize,
                                  void* privateKey);

/* Encrypts data so that only the owner of the public key can read it. */
VTX_API int32_t ATEncryptWithCertificate(const void* publicKey, uint32_t length, const void* data,
                                         uint32_t capacity, uint32_t* size, void* out);

/* Recovers what the owner of the public key encrypted with its private key. */
VTX_API int32_t ATDecryptWithCertificate(const void* publicKey, const void* encrypted,
                                         uint32_t capacity, uint32_t* size, void* out);

/* Makes a credential: a name, and the time in seconds since 1970 for which it is claimed. */
VTX_API int32_t ATMakeCredential(uint32_t validFrom, uint32_t validTo, const char16_t* name,
                                 uint32_t capacity, uint32_t* size, void* out);

/* Signs a credential. The signature is a secret: whoever has it can make proofs. */
VTX_API int32_t ATMakeSignature(const void* credential, const void* privateKey, uint32_t capacity,
                                uint32_t* size, void* out);

/* Shows, without revealing it, that the holder of `signature` vouches for `data`. */
VTX_API int32_t ATMakeProof(uint32_t length, const void* data, const void* publicKey,
                            const void* signature, uint32_t capacity, uint32_t* size, void* out);

/* 0 when the proof was made for this data, credential and key. Whether the credential is still
 * valid is the caller's to judge. */
VTX_API int32_t ATVerifyProof(uint32_t length, const void* data, const void* publicKey,
                              const void* credential, const void* proof);

/* Reads a credential; each output may be NULL. The two times are little-endian 32-bit words inside
 * the credential, not aligned. `name` has room for VTX_DN_SIZE bytes; a longer
 * name is ERR_INSUFFICIENT_BUFFER. Other errors are ERR_NO_CREDENTIAL, ERR_NOT_A_CREDENTIAL,
 * ERR_CREDENTIAL_VERSION, and ERR_SYSTEM_FAILURE for a missing or malformed name. */
VTX_API int32_t ATGetCredentialInfo(const void* credential, const uint8_t** validFrom,
                                    const uint8_t** validTo, char16_t* name);

/* Finds the optional data of a credential; each output may be NULL. ERR_NO_SUCH_VALUE when it
 * carries none. */
VTX_API int32_t ATFindOptionalData(const void* credential, uint32_t* offset, uint32_t* length);
