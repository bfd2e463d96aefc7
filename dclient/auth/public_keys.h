// Reading the public keys of entries and servers.
#pragma once

#include "dsutil/memory/buffer.h"
#include "vtx/passwords.h"

VTX_API decltype(DDCGetPublicKey) DCGetPublicKey;

// The key of the context's current entry, and that of its server. The caller frees it with DMFree.
VTX_API int32_t DCGetCertificate(ContextHandle context, void** key);
VTX_API int32_t GetCertificateFromConnection(ContextHandle context, void** key);

namespace vtx {

[[nodiscard]] int32_t readEntryKey(ContextHandle context, Buffer& key);
[[nodiscard]] int32_t readServerKey(ContextHandle context, Buffer& key);

}  // namespace vtx
