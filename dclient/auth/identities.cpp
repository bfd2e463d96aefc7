#include "dclient/auth/identities.h"

#include "comm/identity/identity_table.h"
#include "dclient/auth/credentials.h"
#include "dclient/core/context/connection.h"
#include "dclient/core/names/caller_form.h"
#include "dclient/core/names/caller_strings.h"
#include "dsutil/names/special_names.h"
#include "dsutil/names/split.h"
#include "dsutil/output.h"
#include "dsutil/sync/lock.h"
#include "dsutil/text/unicode_string.h"
#include "dsutil/trace/trace.h"

namespace vtx {
namespace {

// Held from reading a credential to replacing it, so that a change of one half cannot undo a change
// of the other. The identity table's lock is taken under it.
constinit Mutex updateLock;

int32_t credentialOf(IdentityHandle identity, BACredentialReference& credential,
                     uint32_t* kind = nullptr, uint32_t* flags = nullptr) {
  ICredential* any = nullptr;
  VTX_TRY(NCGetIdentityInfo(identity, kind, flags, &any));
  credential.reset(dynamic_cast<BACredential*>(any));
  if (credential) return 0;
  if (any != nullptr) any->unuse();
  return DSMakeError(ERR_INVALID_IDENTITY);
}

int32_t traceFailure(const char* format, int32_t result) {
  if (result != 0) trace(TAG_RCT, TraceLevel::Error, format, result);
  return result;
}

int32_t replaceCredential(IdentityHandle identity, ByteView blob, oxk::IOxkCred* oxkCredential,
                          const char* failureFormat) {
  BACredentialReference next;
  VTX_TRY(makeBACredential(blob, oxkCredential, next));
  return traceFailure(failureFormat, NCUpdateIdentity(identity, next.get()));
}

// `partial` may be empty when it is not wanted.
int32_t splitOffTree(const char16_t* dn, NameSpan partial, TreeNameBuffer& treeName) {
  VTX_TRY(dnToPartialDot(dn, nullptr, partial, treeName));
  return treeName.front() != 0 ? 0 : DSMakeError(ERR_ILLEGAL_DS_NAME);
}

}  // namespace

int32_t IdentitySnapshot::take(IdentityHandle identity) {
  uint32_t kind = 0;
  VTX_TRY(credentialOf(identity, holder, &kind, &flags));
  if (kind != IDENTITY_KIND_DIRECTORY) return DSMakeError(ERR_INVALID_NAME_SERVICE);
  return unpackIdentity(holder->blob(), parts);
}

int32_t handToContext(ContextHandle context, IdentityHandle identity) {
  const int32_t error = DCSetContextIdentity(context, identity);
  if (error != 0) {
    NCRemoveIdentity(identity);
  } else {
    NCCloseIdentity(identity);
  }
  return error;
}

}  // namespace vtx

using namespace vtx;

int32_t AddIdentity(OVP_ModHandle_t* module, uint32_t kind, uint32_t size, const void* blob,
                    IdentityHandle* identity) {
  BACredentialReference credential;
  VTX_TRY(makeBACredential(byteView(blob, size), nullptr, credential));
  return traceFailure("AddIdentity: Error - %E",
                      NCAddIdentity(module, kind, credential.get(), identity));
}

int32_t SaveIdentity(OVP_ModHandle_t* module, const char16_t* treeName, const void* credential,
                     const void* signature, const void* publicKey, IdentityHandle* identity) {
  *identity = VTX_NO_HANDLE;
  // The tree and the credential must name a DN that fits.
  DNBuffer dn;
  VTX_TRY(credentialDN(credential, treeName, dn));
  Secret blob;
  VTX_TRY(packIdentity({treeName, credential, signature, publicKey}, blob));
  return AddIdentity(module, IDENTITY_KIND_DIRECTORY, blob.size(), blob.data(), identity);
}

int32_t DCAddIdentity(OVP_ModHandle_t* module, const char16_t* dn, uint32_t validFrom,
                      uint32_t validTo, const void* publicKey, const void* privateKey,
                      IdentityHandle* identity) {
  setIfWanted(identity, VTX_NO_HANDLE);
  if (dn == nullptr || identity == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  if (IsSpecialDN(kUpToTerminator, dn, nullptr) == publicName) {
    return SaveIdentity(module, publicName, nullptr, nullptr, publicKey, identity);
  }

  DNBuffer partial;
  TreeNameBuffer treeName;
  VTX_TRY(splitOffTree(dn, partial, treeName));
  SignedCredential made;
  if (partial.front() != 0) VTX_TRY(made.make(validFrom, validTo, &partial[1], privateKey));
  return SaveIdentity(module, treeName.data(), made.credential.data(), made.signature.data(),
                      publicKey, identity);
}

int32_t DCAddContextIdentity(ContextHandle context, const void* dn, const void* credential,
                             const void* signature, const void* publicKey) {
  AnyDN full;
  VTX_TRY(DCStandardizeDN(context, dn, 0, full.units()));
  TreeNameBuffer treeName;
  VTX_TRY(splitOffTree(full.units(), {}, treeName));

  OVP_ModHandle_t* module = nullptr;
  VTX_TRY(DCGetContextInfo(context, &module, nullptr));
  IdentityHandle identity = VTX_NO_HANDLE;
  VTX_TRY(SaveIdentity(module, treeName.data(), credential, signature, publicKey, &identity));
  return handToContext(context, identity);
}

int32_t DCLoginWithStuff(ContextHandle context, const void* dn, const void* credential,
                         const void* signature, const void* publicKey) {
  return DCAddContextIdentity(context, dn, credential, signature, publicKey);
}

int32_t UpdateIdentity(IdentityHandle identity, uint32_t size, const void* blob) {
  BACredentialReference old;
  const Lock lock{updateLock};
  VTX_TRY(credentialOf(identity, old));
  const OxkReference oxkCredential{old->getOXKCredential()};
  return replaceCredential(identity, byteView(blob, size), oxkCredential.get(),
                           "UpdateIdentity: Updating old BA credentials failed - %E");
}

int32_t DCSetOXKCredential(IdentityHandle identity, oxk::IOxkCred* credential) {
  BACredentialReference old;
  const Lock lock{updateLock};
  VTX_TRY(credentialOf(identity, old));
  return replaceCredential(identity, old->blob(), credential,
                           "DCSetOXKCredential: Updating identity with newBACredSet failed - %E");
}

int32_t DCGetOXKCredential(IdentityHandle identity, oxk::IOxkCred** credential) {
  if (credential == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  *credential = nullptr;
  BACredentialReference holder;
  VTX_TRY(credentialOf(identity, holder));
  *credential = holder->getOXKCredential();
  return 0;
}

int32_t DCLoginWithOXK(ContextHandle context, OXKCredential* credential) {
  if (credential == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  IdentityHandle identity = VTX_NO_HANDLE;
  VTX_TRY(DCGetContextIdentity(context, &identity));
  return DCSetOXKCredential(identity, credential);
}

int32_t GetDSIdentityInfo(IdentityHandle identity, char16_t* treeName, uint32_t* flags, void** blob,
                          const void** credential, const void** signature, const void** publicKey) {
  if (blob == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  IdentitySnapshot snapshot;
  VTX_TRY(snapshot.take(identity));
  Secret copy;
  VTX_TRY(copy.assign(snapshot.holder->blob()));
  IdentityParts parts;
  VTX_TRY(unpackIdentity(copy, parts));

  DSunicpy(treeName, parts.treeName);
  setIfWanted(flags, snapshot.flags & IDENTITY_REMOVED);
  setIfWanted(credential, parts.credential);
  setIfWanted(signature, parts.signature);
  setIfWanted(publicKey, parts.publicKey);
  *blob = copy.release();
  return 0;
}

int32_t DCGetContextIdentityName(ContextHandle context, void* name) {
  IdentityHandle identity = VTX_NO_HANDLE;
  VTX_TRY(DCGetContextIdentity(context, &identity));
  if (name == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  IdentitySnapshot snapshot;
  VTX_TRY(snapshot.take(identity));
  return CredToDN(context, snapshot.parts.credential, snapshot.parts.treeName, name);
}
