#include "dclient/auth/credentials.h"

#include "crypto/blob.h"
#include "dclient/core/names/caller_strings.h"
#include "dsutil/names/split.h"
#include "dsutil/names/translate.h"
#include "dsutil/text/unicode_string.h"

namespace vtx {

int32_t SignedCredential::make(uint32_t validFrom, uint32_t validTo, const char16_t* name,
                               const void* privateKey) {
  VTX_TRY(twoPass(credential, ATMakeCredential, validFrom, validTo, name));
  if (privateKey == nullptr) return 0;
  return twoPass(signature, ATMakeSignature, credential.data(), privateKey);
}

int32_t credentialDN(const void* credential, const char16_t* treeName, DNBuffer& dn) {
  NameBuilder partial{dn};
  if (credential != nullptr) {
    DNBuffer name;
    const int32_t error = ATGetCredentialInfo(credential, nullptr, nullptr, name.data());
    if (error != 0)
      return error == ERR_INSUFFICIENT_BUFFER ? DSMakeError(ERR_ILLEGAL_DS_NAME) : error;
    partial.put(u'.').put(name.data());
  }
  VTX_TRY(partial.finish());
  return ensureFullDN(dn, treeName);
}

}  // namespace vtx

using namespace vtx;

int32_t DCSignCredential(uint32_t validFrom, uint32_t validTo, const char16_t* name,
                         const void* privateKey, void** credential, void** signature) {
  *credential = nullptr;
  *signature = nullptr;
  SignedCredential made;
  VTX_TRY(made.make(validFrom, validTo, name, privateKey));
  *credential = made.credential.release();
  *signature = made.signature.release();
  return 0;
}

int32_t CredToDN(ContextHandle context, const void* credential, const char16_t* treeName,
                 void* dn) {
  DNBuffer full;
  VTX_TRY(credentialDN(credential, treeName, full));
  if (context != VTX_NO_HANDLE) return DCLocalizeDN(context, full.data(), dn);
  DSunicpy(static_cast<char16_t*>(dn), full.data());
  return 0;
}

int32_t CredToFullDN(const char16_t* delimiters, const void* credential, const char16_t* treeName,
                     char16_t* dn) {
  DNBuffer full;
  VTX_TRY(credentialDN(credential, treeName, full));
  return translateDN(full.data(), nullptr, withinDNLimit(unsizedName(dn)), delimiters);
}
