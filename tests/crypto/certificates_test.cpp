/*
 * Checks credentials and certificates from both sides: the library makes and signs them, and blobs
 * put together by hand show how it treats contents that it would not produce. Both kinds begin
 * with the same 6-byte header, which blobOf writes. A credential is proved by a signature made
 * over it and a proof made from that signature. A certificate holds issuer, subject and key, and
 * verifies against the certificate whose key belongs to the signer.
 */
#include "vtx/certificates.h"

#include "crypto/service.h"
#include "tests/crypto/started_crypto.h"
#include "vtx/names.h"

namespace vtx::test {
namespace {

constexpr uint8_t kCredentialKind = 6;
constexpr uint8_t kCertificateKind = 10;

// The first word holds the version in its low byte and the size of the whole blob above it: 4
// bytes of word, kind, a zero byte, and the body. An empty body gives 0x601, stored as 01 06 00
// 00.
Bytes blobOf(uint8_t kind, const Bytes& body) {
  return Bytes{}.u32(1 | (6 + body.size()) << 8).u8(kind).u8(0).raw(body);
}

// Overwrites in place and does not grow the blob, so the patch must end within it. The size in the
// header thus stays right.
Bytes patched(Bytes bytes, size_t offset, const Bytes& patch) {
  std::copy(patch.begin(), patch.end(), bytes.begin() + offset);
  return bytes;
}

using Credentials = StartedCrypto;

TEST_F(Credentials, ProveWhoSignedThem) {
  Bytes publicKey = Bytes{}.fill(2048);
  Bytes privateKey = publicKey;
  uint32_t size = 0;
  // Both lengths go to the same variable since neither is needed: the calls below take only
  // pointers to the keys.
  ASSERT_EQ(ATGenerateKeyPair(2048, &size, publicKey.data(), 2048, &size, privateKey.data()), 0);
  Secret credential;
  Secret signature;
  Secret proof;
  ASSERT_EQ(twoPass(credential, ATMakeCredential, 100, 200, u"admin.acme"), 0);
  ASSERT_EQ(twoPass(signature, ATMakeSignature, credential.data(), privateKey.data()), 0);
  ASSERT_EQ(twoPass(proof, ATMakeProof, 4, "data", publicKey.data(), signature.data()), 0);
  // The verifier sees the proof but never the signature it was made from.
  EXPECT_EQ(ATVerifyProof(4, "data", publicKey.data(), credential.data(), proof.data()), 0);
  EXPECT_EQ(ATVerifyProof(4, "date", publicKey.data(), credential.data(), proof.data()),
            ERR_FAILED_AUTHENTICATION);

  const uint8_t* validFrom = nullptr;
  const uint8_t* validTo = nullptr;
  char16_t name[VTX_MAX_DN_LENGTH + 1];
  ASSERT_EQ(ATGetCredentialInfo(credential.data(), &validFrom, &validTo, name), 0);
  // The results point at the stored values instead of copying them, so they are good only as long
  // as the credential is.
  EXPECT_EQ(load<uint32_t>(validFrom), 100u);
  EXPECT_EQ(load<uint32_t>(validTo), 200u);
  EXPECT_EQ(narrow(name), "admin.acme");
  EXPECT_EQ(ATFindOptionalData(credential.data(), nullptr, nullptr), ERR_NO_SUCH_VALUE);
}

TEST_F(Credentials, TheNameFollowsOptionalDataAtAnEvenOffset) {
  const Bytes credential =
      blobOf(kCredentialKind, Bytes{}.fill(12).u16(3).u16(6).chars("opt").u8(0).text(u"me"));
  EXPECT_TRUE(holdsBlob(credential));
  char16_t name[VTX_MAX_DN_LENGTH + 1];
  ASSERT_EQ(ATGetCredentialInfo(credential.data(), nullptr, nullptr, name), 0);
  EXPECT_EQ(narrow(name), "me");

  uint32_t offset = 0;
  uint32_t length = 0;
  ASSERT_EQ(ATFindOptionalData(credential.data(), &offset, &length), 0);
  EXPECT_EQ(credential.slice(offset, length), Bytes{}.chars("opt"));
}

TEST_F(Credentials, MalformedOnesAreRefused) {
  const Bytes good = peer.makeCredential(0, 0, u"me");
  const struct {
    const char* fault;
    Bytes credential;
    int32_t error;
  } cases[] = {
      {"null", {}, -2},
      {"other type", user.publicKey, -3},
      {"newer version", patched(good, 0, hex("02")), -4},
      {"only a header", blobOf(kCredentialKind, {}), ERR_SYSTEM_FAILURE},
      {"no name", patched(good, 20, hex("0000")), ERR_SYSTEM_FAILURE},
      {"name past the end", patched(good, 20, hex("0800")), ERR_SYSTEM_FAILURE},
      {"negative first field", patched(good, 18, hex("feff")), ERR_SYSTEM_FAILURE},
      {"no terminator", patched(good, 26, hex("41")), ERR_SYSTEM_FAILURE},
      {"longest name", peer.makeCredential(0, 0, std::u16string(256, u'a')), 0},
      {"longer name", peer.makeCredential(0, 0, std::u16string(257, u'a')),
       ERR_INSUFFICIENT_BUFFER},
  };
  for (const auto& row : cases) {
    char16_t name[VTX_MAX_DN_LENGTH + 1];
    EXPECT_EQ(ATGetCredentialInfo(row.credential.data(), nullptr, nullptr, name), row.error)
        << row.fault;
  }
}

class Certificates : public StartedCrypto {
 protected:
  // A null issuerKey leaves the certificate unsigned.
  static Bytes create(const char16_t* subject, const KeyPair& owner, const void* issuerKey) {
    Secret made;
    EXPECT_EQ(twoPass(made, ATCertificateCreate, subject, owner.publicKey.data(), 1, 2, 3, u"CA",
                      issuerKey),
              0);
    return Bytes{made};
  }

  // One that the service would not make.
  static Bytes assemble(const Bytes& subject, const Bytes& key) {
    // The counts come first, in the order of the items: 6 bytes for "CA" with its terminator, then
    // subject and key. The last count is 0 and no bytes follow the key. Subject and key go in
    // unchecked, so a test can pass broken ones.
    return blobOf(
        kCertificateKind,
        Bytes{}.words({6, size32(subject), size32(key), 0}).text(u"CA").raw(subject).raw(key));
  }
};

TEST_F(Certificates, VerifyOnlyUnchangedAndAgainstTheirSigner) {
  const Bytes authority = create(u"CA", server, nullptr);
  const Bytes issued = create(u"admin", user, server.privateKey.data());
  EXPECT_EQ(ATCertificateVerify(issued.data(), authority.data()), 0);
  // This certificate carries the user's key, but the server signed it.
  EXPECT_EQ(ATCertificateVerify(issued.data(), issued.data()), ERR_INVALID_CERTIFICATE);
  // Made without an issuer key, it has no signature to verify, even against itself.
  EXPECT_EQ(ATCertificateVerify(authority.data(), authority.data()), ERR_INVALID_CERTIFICATE);

  // From the first byte after the size, which is trusted.
  for (size_t index = 4; index < issued.size(); ++index) {
    Bytes changed = issued;
    // A single bit is enough, whether it falls in the kind, a count, a name, the key or the
    // signature.
    changed[index] ^= 1;
    EXPECT_EQ(ATCertificateVerify(changed.data(), authority.data()), ERR_INVALID_CERTIFICATE)
        << index;
  }
}

TEST_F(Certificates, GiveBackTheirItems) {
  const Bytes issued = create(u"admin", user, server.privateKey.data());
  // Exactly the room for "admin" and "CA" with their terminators.
  char16_t subject[6];
  char16_t issuer[3];
  std::array<uint32_t, 3> words{9, 9, 9};
  ASSERT_EQ(ATCertificateInfo(issued.data(), subject, &words[0], &words[1], &words[2], issuer), 0);
  EXPECT_EQ(narrow(subject), "admin");
  EXPECT_EQ(narrow(issuer), "CA");
  // create passed 1, 2 and 3, but those numbers do not come back from the certificate.
  EXPECT_EQ(words, (std::array<uint32_t, 3>{0, UINT32_MAX, 0}));

  Secret key;
  ASSERT_EQ(twoPass(key, ATCertificatePubKey, issued.data()), 0);
  EXPECT_EQ(Bytes{key}, user.publicKey);

  Bytes signature = Bytes{}.fill(ATBGetDigitalSignSize());
  uint32_t size = 7;
  EXPECT_EQ(ATCertificateSignature(issued.data(), signature.size() - 1, &size, signature.data()),
            ERR_INSUFFICIENT_BUFFER);
  // A refused call leaves the size alone, so it cannot be used to ask how much room is needed.
  EXPECT_EQ(size, 7u);
  ASSERT_EQ(ATCertificateSignature(issued.data(), signature.size(), &size, signature.data()), 0);
  EXPECT_EQ(size, signature.size());
  // The signature covers issuer, subject and key in this order, the names with their terminators:
  // 3 characters of 2 bytes make 6, and 6 make 12.
  const PKVPiece pieces[] = {{u"CA", 6}, {u"admin", 12}, {key.data(), key.size()}};
  EXPECT_EQ(ATBVerifyDigitalSign(3, pieces, server.publicKey.data(), signature.data()), 0);

  EXPECT_EQ(
      ATCertificateSignature(create(u"admin", user, nullptr).data(), size, &size, signature.data()),
      ERR_SYSTEM_FAILURE);
}

TEST_F(Certificates, CreatingNeedsRoomAndKeysOfTheRightKind) {
  // A finished certificate serves as the output buffer, so its size is exactly what the same call
  // needs.
  Bytes out = create(u"admin", user, server.privateKey.data());
  uint32_t size = 0;
  const auto attempt = [&](const Bytes& key, const Bytes& issuerKey, uint32_t capacity) {
    return ATCertificateCreate(u"admin", key.data(), 0, 0, 0, u"CA", issuerKey.data(), capacity,
                               &size, out.data());
  };
  EXPECT_EQ(attempt(user.publicKey, server.privateKey, out.size() - 1), ERR_INSUFFICIENT_BUFFER);
  // Creating does report the size it needs when it refuses, unlike reading the signature.
  EXPECT_EQ(size, out.size());
  // There is room enough now, so the kind of key alone causes the failure: first a private key as
  // the subject's, then a public key as the issuer's.
  EXPECT_EQ(attempt(user.privateKey, server.privateKey, out.size()), ERR_SYSTEM_FAILURE);
  EXPECT_EQ(attempt(user.publicKey, server.publicKey, out.size()), ERR_SYSTEM_FAILURE);
}

TEST_F(Certificates, CompareByKeyAlone) {
  const Bytes mine = create(u"admin", user, nullptr);
  const auto order = [&](const Bytes& other) {
    int32_t result = 0;
    EXPECT_EQ(ATCertificateCmpPubKeys(mine.data(), other.data(), &result), 0);
    return result;
  };
  EXPECT_EQ(order(create(u"alias", user, server.privateKey.data())), 0);
  EXPECT_NE(order(create(u"admin", server, nullptr)), 0);
  // A key that is cut short does not make the call fail. It still returns 0 and reports -1 as the
  // result.
  EXPECT_EQ(order(assemble(Bytes{}.text(u"admin"), user.publicKey.slice(0, 20))), -1);
}

TEST_F(Certificates, MalformedItemsAreNotHandedOut) {
  char16_t out[64];
  // No subject at all, one character without a terminator, and an odd number of bytes. The output
  // has room for each, so size is not the reason for the refusal.
  for (const Bytes& subject : {Bytes{}, hex("4100"), hex("410000")}) {
    EXPECT_EQ(ATCertificateInfo(assemble(subject, user.publicKey).data(), out, nullptr, nullptr,
                                nullptr, nullptr),
              ERR_SYSTEM_FAILURE);
  }
  for (const Bytes& key : {Bytes{}, user.publicKey.slice(0, 20)}) {
    // The subject is a lone terminator, a well-formed empty name, which leaves the key as the only
    // broken item.
    EXPECT_EQ(ATCertificatePubKey(assemble(hex("0000"), key).data(), sizeof out, nullptr, out),
              ERR_SYSTEM_FAILURE);
  }
}

}  // namespace
}  // namespace vtx::test
