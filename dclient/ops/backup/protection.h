// What the requests of backup and restore have in common.
#pragma once

#include "dsutil/memory/buffer.h"
#include "vtx/types.h"

namespace vtx {

// The request versions that bring each field of a Protection.
constexpr uint32_t kBackupVersionWithPassword = 2;
constexpr uint32_t kBackupVersionWithOption = 3;

struct Protection {
  Secret wrappedPassword;  // empty without a password
  bool option = false;     // CTXE_BACKUP_OPTION, which no older version can carry
};

// Takes the option from the context, and encrypts `password`, if any, for the connected server.
[[nodiscard]] int32_t prepareProtection(ContextHandle context, const char* password,
                                        Protection& protection);

}  // namespace vtx
