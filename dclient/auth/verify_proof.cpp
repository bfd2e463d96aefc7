#include "dclient/auth/verify_proof.h"

#include "dclient/auth/credentials.h"
#include "dclient/auth/full_names.h"
#include "dclient/auth/public_keys.h"
#include "dclient/core/resolve/resolve.h"
#include "dclient/core/server/connect.h"
#include "vtx/crypto.h"

namespace vtx {
namespace {

int32_t readKeyAt(ContextHandle context, const NCADDRESS& server, const char16_t* dn, Buffer& key) {
  VTX_TRY(DCConnectToAddress(context, 0, server.type, server.length, server.data));
  VTX_TRY(DCNameToID(context, RESOLVE_ENTRY_ID, dn));
  return readEntryKey(context, key);
}

}  // namespace
}  // namespace vtx

using namespace vtx;

// A replica may not have heard of a new key yet, so each gets its turn.
int32_t DCVerifyProof(ContextHandle context, uint32_t length, const void* data,
                      const void* credential, const char16_t* treeName, const void* proof) {
  DNBuffer dn;
  VTX_TRY(credentialDN(credential, treeName, dn));
  const ScopedFullNames form{context};
  VTX_TRY(form.error());

  Buffer room;
  std::span<NCADDRESS> servers;
  VTX_TRY(findReadableReplicas(context, {.type = ESPEC_NAME, .named = {.name = dn.data()}}, room,
                               servers));
  for (const NCADDRESS& server : servers) {
    Buffer key;
    if (readKeyAt(context, server, dn.data(), key) == 0 &&
        ATVerifyProof(length, data, key.data(), credential, proof) == 0) {
      return 0;
    }
  }
  return DSMakeError(ERR_FAILED_AUTHENTICATION);
}
