// The identity blob: what a directory identity consists of, in one run of bytes. Five u32 offsets
// from its start lead to the name, the credential, the signature, the public key and the end. A
// section that takes no bytes is absent.
#pragma once

#include "dsutil/memory/buffer.h"

namespace vtx {

// The sections of a blob. Any but the name may be null.
struct IdentityParts {
  // The tree's name, or "[Public]".
  const char16_t* treeName = nullptr;
  // Names the identity within that tree.
  const void* credential = nullptr;
  const void* signature = nullptr;
  const void* publicKey = nullptr;

  bool isPublic() const;
};

[[nodiscard]] int32_t packIdentity(const IdentityParts& parts, Secret& blob);

// The parts point into the blob, which starts at an even address. ERR_INVALID_IDENTITY when it is
// malformed.
[[nodiscard]] int32_t unpackIdentity(ByteView blob, IdentityParts& parts);

}  // namespace vtx
