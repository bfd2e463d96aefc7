/*
 * Keeps one counted session with the crypto service and supplies it to the forwarders below.
 * ATBOpenATB starts the service and opens the session on the first open, and ATBCloseATB undoes
 * both on the last close. The forwarders read the session without taking the lock, put it before
 * the caller's arguments and return the service's result unchanged. They neither open a session
 * nor check that there is one, so a caller must hold an open for as long as its call runs.
 */
#include "crypto/service.h"

#include <atomic>

#include "dsutil/error.h"
#include "dsutil/sync/lock.h"

namespace vtx {
namespace {

// Guards `opens`, and changes of `session`. No other lock of the library is taken under it.
constinit Mutex openLock;
// Successful opens not yet matched by a close. Outside the two functions that change it, the
// session is set exactly while this is above zero.
constinit uint32_t opens = 0;
// Atomic because the forwarders read it without openLock. That makes each read whole but does not
// keep the session alive, which is the job of the open that the caller holds.
constinit std::atomic<PKVSession*> session{nullptr};

}  // namespace

int32_t ATBVerifyDigitalSign(uint32_t count, const PKVPiece* pieces, const void* publicKey,
                             const void* signature) {
  // Passing the atomic converts it to a plain pointer, by one load for the call. The other
  // forwarders do the same.
  return ATBX_VerifyDigitalSign(session, count, pieces, publicKey, signature);
}

}  // namespace vtx

using namespace vtx;

// Only the first open does work or uses the module; later ones just add to the count. Two opens
// and one close leave the count at 1 and the session untouched, and the second close ends it.
int32_t ATBOpenATB(OVP_ModHandle_t* module) {
  const Lock lock{openLock};
  if (opens == 0) {
    VTX_TRY(ATBX_Start(module));
    session = ATBX_Open();
    // A null session comes without an error code, so one is made here. The start is undone first,
    // because a failed open does not count and no close will follow it.
    if (session == nullptr) {
      ATBX_Stop();
      return DSMakeError(ERR_CRYPTO_NOT_OPEN);
    }
  }
  // Counted last, so that after any error the count is still zero and the next open tries again.
  ++opens;
  return 0;
}

void ATBCloseATB() {
  const Lock lock{openLock};
  // A close without an open stops at the first test, which keeps the unsigned count from wrapping
  // below zero. From 2 the decrement gives 1 and the function returns; from 1 it gives 0 and the
  // session is closed.
  if (opens == 0 || --opens > 0) return;
  // The exchange clears the pointer before the service closes the session, so a later read finds
  // null and not a closed session. The session goes before the service that gave it, the reverse
  // of the order in ATBOpenATB.
  ATBX_Close(session.exchange(nullptr));
  ATBX_Stop();
}

uint32_t ATDataSize(const void* blob) { return ATX_DataSize(session, blob); }

// Takes the length that the caller knows from elsewhere, while ATDataSize has only the blob to go
// by. readAuthData uses this to check a received blob before its content is relied on.
int32_t ATValidateData(uint32_t length, const void* blob) {
  return ATX_ValidateData(session, length, blob);
}

int32_t ATGetRandom(uint32_t length, void* out) { return ATX_GetRandom(session, length, out); }

void ATSeedRandom(uint32_t length, const void* data) { ATX_SeedRandom(session, length, data); }

void ATXorData(uint32_t length, const void* source, void* target) {
  ATX_XorData(session, length, source, target);
}

int32_t ATHashPassword(uint32_t objectID, const char* password, uint8_t* hash) {
  return ATX_HashPassword(session, objectID, password, hash);
}

int32_t ATEncryptWithSecretKey(uint32_t keyLength, const void* key, uint32_t length,
                               const void* data, uint32_t capacity, uint32_t* size, void* out) {
  return ATX_EncryptWithSecretKey(session, keyLength, key, length, data, capacity, size, out);
}

int32_t ATDecryptWithSecretKey(uint32_t keyLength, const void* key, const void* encrypted,
                               uint32_t capacity, uint32_t* size, void* out) {
  return ATX_DecryptWithSecretKey(session, keyLength, key, encrypted, capacity, size, out);
}

int32_t ATCompareSecretKeyEncrypted(const void* first, const void* second) {
  return ATX_CompareSecretKeyEncrypted(session, first, second);
}

int32_t ATGenerateKeyPair(uint32_t publicCapacity, uint32_t* publicSize, void* publicKey,
                          uint32_t privateCapacity, uint32_t* privateSize, void* privateKey) {
  return ATX_GenerateKeyPair(session, publicCapacity, publicSize, publicKey, privateCapacity,
                             privateSize, privateKey);
}

int32_t ATEncryptWithCertificate(const void* publicKey, uint32_t length, const void* data,
                                 uint32_t capacity, uint32_t* size, void* out) {
  return ATX_EncryptWithCertificate(session, publicKey, length, data, capacity, size, out);
}

int32_t ATDecryptWithCertificate(const void* publicKey, const void* encrypted, uint32_t capacity,
                                 uint32_t* size, void* out) {
  return ATX_DecryptWithCertificate(session, publicKey, encrypted, capacity, size, out);
}

int32_t ATMakeCredential(uint32_t validFrom, uint32_t validTo, const char16_t* name,
                         uint32_t capacity, uint32_t* size, void* out) {
  return ATX_MakeCredential(session, validFrom, validTo, name, capacity, size, out);
}

int32_t ATMakeSignature(const void* credential, const void* privateKey, uint32_t capacity,
                        uint32_t* size, void* out) {
  return ATX_MakeSignature(session, credential, privateKey, capacity, size, out);
}

int32_t ATMakeProof(uint32_t length, const void* data, const void* publicKey, const void* signature,
                    uint32_t capacity, uint32_t* size, void* out) {
  return ATX_MakeProof(session, length, data, publicKey, signature, capacity, size, out);
}

// The public key stands before the credential here, while ATMakeSignature takes the credential
// first. All of them are untyped pointers, so the compiler does not notice a swap.
int32_t ATVerifyProof(uint32_t length, const void* data, const void* publicKey,
                      const void* credential, const void* proof) {
  return ATX_VerifyProof(session, length, data, publicKey, credential, proof);
}

uint32_t ATBGetOpaqueSize(const void* key) { return ATBX_GetOpaqueSize(session, key); }

uint32_t ATBGetDigitalSignSize() { return ATBX_GetDigitalSignSize(session); }

int32_t ATBGetPPKeySizes(uint32_t keyType, uint32_t nameBytes, uint32_t* certificateSize,
                         uint32_t* publicSize, uint32_t* privateSize) {
  return ATBX_GetPPKeySizes(session, keyType, nameBytes, certificateSize, publicSize, privateSize);
}

int32_t ATBDigitalSignAMessage(uint32_t count, const PKVPiece* pieces, const void* privateKey,
                               void* signature, uint32_t* size) {
  return ATBX_DigitalSignAMessage(session, count, pieces, privateKey, signature, size);
}

int32_t ATBPutPBK(const char16_t* issuer, uint32_t issuerSize, const char16_t* subject,
                  uint32_t subjectSize, const void* publicKey, uint32_t keySize,
                  const void* signature, uint32_t reserved1, uint32_t reserved2, void* out,
                  uint32_t* size) {
  return ATBX_PutPBK(session, issuer, issuerSize, subject, subjectSize, publicKey, keySize,
                     signature, reserved1, reserved2, out, size);
}

int32_t ATBFindItemInPBK(const void* certificate, uint32_t item, uint32_t* offset,
                         uint32_t* length) {
  return ATBX_FindItemInPBK(session, certificate, item, offset, length);
}

int32_t ATBFindItemInCredential(const void* credential, uint32_t item, uint32_t* offset,
                                uint32_t* length) {
  return ATBX_FindItemInCredential(session, credential, item, offset, length);
}
