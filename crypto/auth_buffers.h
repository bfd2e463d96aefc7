// The encrypted buffers that carry passwords and keys between a client and a server, and wrapping
// of keys and data. docs/crypto.md has their layouts.
//
// An ATB call fills the caller's buffer: `size` carries its capacity in and the size of the result
// out, and a buffer that is null or too small is ERR_INSUFFICIENT_BUFFER and changes nothing else.
// Its twin without the B hands out a block to free with DMFree, and only on success.
//
// `objectID` and `seed` are those of the server's Begin Login reply, `serverKey` is the server's
// public key, and a hash has AT_PASSWORD_HASH_SIZE bytes. Errors of the crypto service are passed
// on.
#pragma once

#include "vtx/crypto.h"

// --- Login ---

// Starts a login, which stays pending under `atHandle` and `context` until its answer is processed.
VTX_API int32_t ATBGenerateLoginAuthBuf(int32_t context, const uint8_t* hash, uint32_t seed,
                                        const void* serverKey, uint32_t* atHandle, uint32_t* size,
                                        void* out);
VTX_API int32_t ATGenerateLoginAuthBuf(int32_t context, const uint8_t* hash, uint32_t seed,
                                       const void* serverKey, uint32_t* atHandle, uint32_t* size,
                                       void** out);

// The server's answer. `nonce` and the 1024 bytes of `pad` come from the login buffer, and
// `encryptedKey` is the user's private key wrapped with the hash; it is XORed into `pad`. A key
// longer than the pad is ERR_FAILED_AUTHENTICATION.
VTX_API int32_t ATBGenerateLoginAuthBufResp(uint32_t nonce, uint32_t seed, const uint8_t* hash,
                                            const void* encryptedKey, uint8_t* pad, uint32_t* size,
                                            void* out);
VTX_API int32_t ATGenerateLoginAuthBufResp(uint32_t nonce, uint32_t seed, const uint8_t* hash,
                                           const void* encryptedKey, uint8_t* pad, uint32_t* size,
                                           void** out);

// Recovers the user's private key from an answer that lies within `length` untrusted bytes. Any
// result but ERR_INSUFFICIENT_BUFFER ends the login. ERR_NO_SUCH_ENTRY when it is not pending,
// ERR_FAILED_AUTHENTICATION when the answer does not check out.
VTX_API int32_t ATBProcessLoginAuthBufResp(int32_t context, uint32_t atHandle, uint32_t length,
                                           const void* answer, uint32_t* size, void* out);
VTX_API int32_t ATProcessLoginAuthBufResp(int32_t context, uint32_t atHandle, uint32_t length,
                                          const void* answer, void** privateKey);

// --- Keys and passwords. The context is not used. ---

// Without a private key the password is not used, and only the public key is set.
VTX_API int32_t ATBGenerateSetKeysAuthBuf(int32_t context, uint32_t objectID, const char* password,
                                          uint32_t seed, const void* serverKey,
                                          const void* privateKey, const void* publicKey,
                                          uint32_t* size, void* out);
VTX_API int32_t ATGenerateSetKeysAuthBuf(int32_t context, uint32_t objectID, const char* password,
                                         uint32_t seed, const void* serverKey,
                                         const void* privateKey, const void* publicKey,
                                         uint32_t* size, void** out);

VTX_API int32_t ATBGenerateChangePwdAuthBuf(int32_t context, uint32_t objectID,
                                            const char* oldPassword, const char* newPassword,
                                            uint32_t seed, const void* serverKey,
                                            const void* privateKey, uint32_t* size, void* out);
VTX_API int32_t ATGenerateChangePwdAuthBuf(int32_t context, uint32_t objectID,
                                           const char* oldPassword, const char* newPassword,
                                           uint32_t seed, const void* serverKey,
                                           const void* privateKey, uint32_t* size, void** out);

VTX_API int32_t ATBGenerateVerifyPwdAuthBuf(int32_t context, uint32_t objectID,
                                            const char* password, uint32_t seed,
                                            const void* serverKey, uint32_t* size, void* out);
VTX_API int32_t ATGenerateVerifyPwdAuthBuf(int32_t context, uint32_t objectID, const char* password,
                                           uint32_t seed, const void* serverKey, uint32_t* size,
                                           void** out);

// Sets `result` to 0 when `encryptedSeed` is the seed encrypted with this hash.
VTX_API int32_t ATBTestHashValidity(const uint8_t* hash, uint32_t seed, const void* encryptedSeed,
                                    uint32_t* result);
VTX_API int32_t ATTestHashValidity(const uint8_t* hash, uint32_t seed, const void* encryptedSeed,
                                   uint32_t* result);

// 1 when `encryptedSeed` was made without a password; 0 when it was not, and after any failure.
VTX_API uint32_t ATBTestNullPassword(uint32_t objectID, uint32_t seed, const void* encryptedSeed);
VTX_API uint32_t ATTestNullPassword(uint32_t objectID, uint32_t seed, const void* encryptedSeed);

// --- Wrapping ---

// Encrypts a blob with a key of the size of a hash, decrypts it, and moves it to another key.
VTX_API int32_t ATBWrapKey(const uint8_t* key, const void* blob, uint32_t* size, void* out);
VTX_API int32_t ATWrapKey(const uint8_t* key, const void* blob, void** out);
VTX_API int32_t ATBUnWrapKey(const uint8_t* key, const void* wrapped, uint32_t* size, void* out);
VTX_API int32_t ATUnWrapKey(const uint8_t* key, const void* wrapped, void** out);
VTX_API int32_t ATBReWrapKey(const uint8_t* oldKey, const uint8_t* newKey, const void* wrapped,
                             uint32_t* size, void* out);
VTX_API int32_t ATReWrapKey(const uint8_t* oldKey, const uint8_t* newKey, const void* wrapped,
                            void** out);

// The key of the four calls below; 0 until a host sets it, which it does before it uses them. Any
// 32-bit key can be found by search, so wrapped data is obscured but not protected.
VTX_API uint32_t ATDataWrapKey;

VTX_API int32_t ATBWrapData(uint32_t length, const void* data, uint32_t* size, void* out);
VTX_API int32_t ATWrapData(uint32_t length, const void* data, void** out);
VTX_API int32_t ATBUnWrapData(const void* wrapped, uint32_t* size, void* out);
VTX_API int32_t ATUnWrapData(const void* wrapped, uint32_t* length, void** out);
