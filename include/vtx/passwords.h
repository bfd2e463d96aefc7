/* The password and the key pair of the context's current entry.
 *
 * A password is 8-bit text, taken byte for byte; NULL is the empty one. It is offered to the
 * password manager first (vtx/password_modules.h), and goes to the directory if there is none or it
 * asks for that. With CTXS_REQUIRE_MANAGER the lack of one is ERR_OPERATION_FAILED. The directory
 * gets only hashes. A wrong password is ERR_FAILED_AUTHENTICATION.
 *
 * Inside a server that has the authentication service, an entry can also have a simple password.
 * That is clear text, of which the first 254 bytes are kept, or a hash: "{crypt}" and its text, or
 * "{md5}", "{sha}" or "{ssha}" and Base64. Another prefix in braces, or Base64 that is malformed or
 * stands for more than 254 bytes, is ERR_BAD_PASSWORD. Without the service the result is
 * ERR_SYSTEM_FAILURE. */
#pragma once

#include "vtx/types.h"

/* Gives the entry a password and a new key pair, or with CTX_SIMPLE_PASSWORDS only a simple
 * password. The old password is not needed, but the right to manage the entry is. */
VTX_API int32_t DDCGenerateKeyPair(ContextHandle context, const char* password);

/* Changes the password, expired or not, and keeps the key pair. A simple password that equals
 * `oldPassword` is changed too, and with CTX_SIMPLE_PASSWORDS nothing else is.
 *
 * Once the simple password has been changed the result is 0, even if the directory then refuses its
 * part of the change. */
VTX_API int32_t DDCChangePassword(ContextHandle context, const char* oldPassword,
                                  const char* newPassword);

/* 0 when this is the entry's password. Nobody is logged in by it. */
VTX_API int32_t DDCVerifyPassword(ContextHandle context, const char* password);

/* Reads the entry's public key. `*length`, which may be NULL, is stored on ERR_INSUFFICIENT_BUFFER
 * too. ERR_REMOTE_FAILURE when the server sends anything but one well-formed key. */
VTX_API int32_t DDCGetPublicKey(ContextHandle context, uint32_t capacity, uint32_t* length,
                                void* key);

/* Stores a public key whose private key the caller keeps. */
VTX_API int32_t DDCSetPublicKey(ContextHandle context, const void* publicKey);

/* Makes the key pair for DDCObjectAuth. The public key goes to the entry, and the private key to
 * the file .vtxwskey, with mode 0600, in the folder that v2k.server.vardir names. When the key
 * cannot be written or the server refuses, the old pair stays in force. Should the new file fail to
 * take the old one's place once the server has the public key, it stays beside it under a name that
 * the error log gives. */
VTX_API int32_t DDCCreateObjectKeyPair(ContextHandle context);
