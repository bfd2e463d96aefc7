// The login verbs and those of keys and passwords, through the calls that send them.
#include <array>
#include <vector>

#include "dclient/auth/login.h"
#include "dclient/auth/login_verbs.h"
#include "dclient/auth/verify_proof.h"
#include "dsutil/bytes.h"
#include "tests/fuzz/verbs/harness.h"
#include "tests/support/crypto_peer.h"
#include "vtx/login.h"
#include "vtx/passwords.h"

namespace vtx::fuzz {
namespace {

// Made once: making keys is slow.
struct Blobs {
  // The order matters: the proof takes the public key and a signature made with the credential and
  // the private key, so both must exist first. `data`, although declared last, is ready too, since
  // its initialiser runs before this body.
  Blobs() {
    const test::CryptoPeer crypto;
    keys = crypto.generateKeyPair();
    credential = crypto.makeCredential(0, 0xFFFFFFFF, u"CN=Eve.OU=East.O=Sales.T=ACME.");
    proof =
        crypto.makeProof(data, keys.publicKey, crypto.makeSignature(credential, keys.privateKey));
  }

  test::KeyPair keys;
  test::Bytes credential;
  test::Bytes proof;
  const test::Bytes data{1, 2, 3, 4};
};

// Built on first use and kept for the life of the process, so inputs that need no keys do not pay
// for them, and later inputs get the same keys and proof.
const Blobs& blobs() {
  static const Blobs made;
  return made;
}

const std::array<uint8_t, 16> kHash{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

const VerbCall kCalls[] = {
    {"login", [](const Context& c) { DDCLogin(c, "secret"); }},
    {"begin login",
     [](const Context& c) {
       uint32_t objectID = 0;
       uint32_t seed = 0;
       if (DCBeginLogin(c, &objectID, &seed) == 0) lookAt(&seed, sizeof seed);
     }},
    {"finish login", [](const Context& c) { DCFinishLogin(c, 0x01020304, kHash.data()); }},
    {"verify password", [](const Context& c) { DDCVerifyPassword(c, "secret"); }},
    {"change password", [](const Context& c) { DDCChangePassword(c, "old", "new"); }},
    {"generate key pair", [](const Context& c) { DDCGenerateKeyPair(c, "secret"); }},
    {"public key",
     [](const Context& c) {
       DDCSetPublicKey(c, blobs().keys.publicKey.data());
       std::vector<uint8_t> key(blobs().keys.publicKey.size());
       uint32_t length = 0;
       // The vector has exactly the size of the key that was set, and the call is told that size.
       // The length comes back separately, so it is compared with the room before that many bytes
       // are read.
       if (DDCGetPublicKey(c, size32(key), &length, key.data()) == 0) {
         if (length > key.size()) fail("a key longer than its room");
         lookAt(key.data(), length);
       }
     }},
    {"object key",
     [](const Context& c) {
       // Both calls draw on the one input: the second takes its replies from what the first left,
       // and it runs even when the first failed.
       DDCCreateObjectKeyPair(c);
       DDCObjectAuth(c);
     }},
    {"public login",
     [](const Context& c) {
       DDCLoginAsPublic(c);
       DDCLogout(c);
     }},
    {"verify proof",
     [](const Context& c) {
       const Blobs& made = blobs();
       DCVerifyProof(c, size32(made.data), made.data.data(), made.credential.data(), u"ACME",
                     made.proof.data());
     }},
};

}  // namespace
}  // namespace vtx::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return vtx::fuzz::runVerbCall(vtx::fuzz::kCalls, data, size);
}
