#include "platform/pkv/session.h"

#include <atomic>
#include <new>

namespace vtx::pkv {
namespace {

constinit std::atomic<uint32_t> starts{0};

}  // namespace
}  // namespace vtx::pkv

using namespace vtx::pkv;

int32_t ATBX_Start(OVP_ModHandle_t* /*module*/) {
  if (OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr) != 1) return ERR_SYSTEM_FAILURE;
  ++starts;
  return 0;
}

// OpenSSL itself stays up: the host may be using it too.
void ATBX_Stop() {
  uint32_t count = starts;
  while (count > 0 && !starts.compare_exchange_weak(count, count - 1)) {
  }
}

PKVSession* ATBX_Open() {
  if (starts == 0) return nullptr;
  std::unique_ptr<PKVSession> session{new (std::nothrow) PKVSession};
  if (!session) return nullptr;

  session->sha512.reset(EVP_MD_fetch(nullptr, "SHA512", nullptr));
  session->aesSiv.reset(EVP_CIPHER_fetch(nullptr, "AES-256-SIV", nullptr));
  session->hkdf.reset(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
  session->scrypt.reset(EVP_KDF_fetch(nullptr, "SCRYPT", nullptr));
  const bool complete = session->sha512 && session->aesSiv && session->hkdf && session->scrypt;
  return complete ? session.release() : nullptr;
}

void ATBX_Close(PKVSession* session) { delete session; }
