#pragma once

#include <memory>

#include <openssl/evp.h>
#include <openssl/kdf.h>

#include "platform/pkv/pkv.h"

namespace vtx::pkv {

template <auto kFree>
struct FreeWith {
  void operator()(auto* object) const { kFree(object); }
};

// An OpenSSL object that is freed by scope.
template <class T, auto kFree>
using Handle = std::unique_ptr<T, FreeWith<kFree>>;

}  // namespace vtx::pkv

// The algorithms, looked up once. A host whose OpenSSL lacks one learns it when it starts, not in
// the middle of a login.
struct PKVSession {
  vtx::pkv::Handle<EVP_MD, EVP_MD_free> sha512;
  vtx::pkv::Handle<EVP_CIPHER, EVP_CIPHER_free> aesSiv;
  vtx::pkv::Handle<EVP_KDF, EVP_KDF_free> hkdf;
  vtx::pkv::Handle<EVP_KDF, EVP_KDF_free> scrypt;
};
