// Giving a context an identity, and taking it away.
#pragma once

#include "dclient/auth/full_names.h"
#include "dsutil/memory/buffer.h"
#include "vtx/login.h"

VTX_API decltype(DDCLogin) DCLogin;
VTX_API decltype(DDCLoginAsPublic) DCLoginAsPublic;
VTX_API decltype(DDCLogout) DCLogout;

// What follows DCBeginLogin, with the password's hash.
VTX_API int32_t DCFinishLogin(ContextHandle context, uint32_t seed, const uint8_t* hash);

namespace vtx {

// Logs a context in as its current entry, however the private key is come by in between.
class EntryLogin {
 public:
  explicit EntryLogin(ContextHandle context) : context_(context), form_(context) {}

  // Reads the server's key and the entry's name.
  [[nodiscard]] int32_t prepare();
  const void* serverKey() const { return serverKey_.data(); }

  // Leaves the context with the entry's identity on an authenticated connection, or else with no
  // new identity.
  [[nodiscard]] int32_t complete(const void* privateKey, uint32_t validFrom, uint32_t validTo);

 private:
  const ContextHandle context_;
  const ScopedFullNames form_;
  Buffer serverKey_;
  AnyDN dn_;
};

}  // namespace vtx
