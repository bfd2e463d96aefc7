// What a login must remember between its request and the server's answer.
#pragma once

#include "crypto/blob.h"

namespace vtx {

constexpr size_t kLoginPadSize = 1024;

struct PendingLogin {
  int32_t context = 0;
  // Random. The answer must echo it.
  uint32_t nonce = 0;
  PasswordHash hash;
  // The server's seed encrypted with the hash, and the key of the answer.
  Secret encryptedSeed;
  // Random. The private key in the answer is XORed with it.
  SecretArray<kLoginPadSize> pad;
};

// For ATInit and ATExit. Stopping frees the logins whose answers never came.
int32_t startPendingLogins();
void stopPendingLogins();

// Keeps a login. Its AT handle and its context together find it again.
int32_t ATBRegisterContext(Owned<PendingLogin> login, uint32_t* handle);

// Copies a login out; ERR_NO_SUCH_ENTRY when there is none.
int32_t ATBRetrieveContext(uint32_t handle, int32_t context, PendingLogin& copy);

// Forgets a login. Processing its answer does so; call this when no answer is going to come.
void ATBFreeContext(uint32_t handle, int32_t context);

}  // namespace vtx
