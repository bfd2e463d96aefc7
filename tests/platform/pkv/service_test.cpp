/*
 * Checks encryption, signatures, proofs, credentials and certificates, mostly in pairs: what one
 * call makes another must accept, and must refuse once it is altered or the key is wrong. The
 * Service fixture makes new keys for each test; `user` owns the credential and its signature, and
 * `stranger` has the keys that must not work. Blobs start with a version in byte 0, their size
 * from byte 1 and their kind in byte 4, and the tests that patch fixed offsets rely on that
 * layout. Each test must leave OpenSSL's error queue empty.
 */
#include <functional>
#include <thread>

#include <gtest/gtest.h>
#include <openssl/err.h>

#include "tests/support/crypto_peer.h"

namespace vtx::test {
namespace {

const Bytes kKey = Bytes{}.chars("key");
const Bytes kData = Bytes{}.chars("data");

// Changes each byte in turn, and expects `accepts` to refuse every result.
void expectEveryByteCounts(const Bytes& original,
                           const std::function<bool(const Bytes&)>& accepts) {
  // Without this, a check that refuses everything would pass the loop below.
  ASSERT_TRUE(accepts(original));
  for (size_t index = 0; index < original.size(); ++index) {
    Bytes changed = original;
    changed[index] ^= 0x80;
    EXPECT_FALSE(accepts(changed)) << "byte " << index;
  }
}

class Service : public testing::Test, public CryptoPeer {
 protected:
  // Failures must not show up in a host's own OpenSSL calls.
  void TearDown() override { EXPECT_EQ(ERR_peek_error(), 0u); }

  Bytes sign(std::vector<PKVPiece> pieces) {
    Bytes detached = Bytes{}.fill(ATBX_GetDigitalSignSize(session()));
    EXPECT_EQ(ATBX_DigitalSignAMessage(session(), pieces.size(), pieces.data(),
                                       user.privateKey.data(), detached.data(), nullptr),
              0);
    return detached;
  }

  int32_t verify(std::vector<PKVPiece> pieces, const Bytes& detached) {
    return ATBX_VerifyDigitalSign(session(), pieces.size(), pieces.data(), user.publicKey.data(),
                                  detached.data());
  }

  Bytes certificate() {
    Bytes blob = Bytes{}.fill(512);
    uint32_t size = blob.size();
    // The lengths of the names are in bytes and include the terminator: u"CA" takes (2 + 1) * 2 =
    // 6. `size` goes in as the room in the blob and comes back as the length used.
    EXPECT_EQ(ATBX_PutPBK(session(), u"CA", 6, u"me", 6, user.publicKey.data(),
                          user.publicKey.size(), sign({}).data(), 0, 0, blob.data(), &size),
              0);
    return blob.slice(0, size);
  }

  const KeyPair user = generateKeyPair();
  const KeyPair stranger = generateKeyPair();
  const Bytes credential = makeCredential(1, 2, u"admin.acme");
  // Members are initialized in the order of their declaration, so this one must stay below
  // `credential` and `user`.
  const Bytes signature = makeSignature(credential, user.privateKey);
};

// Servers store these, so they may never change. The values were worked out from docs/crypto.md
// with other tools.
TEST_F(Service, HashesAndSecretKeyBlobsAreAsDocumented) {
  EXPECT_EQ(hashPassword(0x01020304, "correct horse"), hex("ae8766f04b778dab2138905f32fdf198"));
  // The size byte 1a is 26: 6 bytes of header, 16 more, and 4 for "data". A fixed value can be
  // expected because the same key and data give the same blob here, which is not so with a public
  // key.
  EXPECT_EQ(encryptWithSecretKey(kKey, kData),
            hex("011a00000300 918a3cf1ea5007a2c524b581e838bab5 ee7b91cd"));
}

TEST_F(Service, EncryptionRoundTripsOnlyWithTheRightKey) {
  // The sizes include no data at all and 70000 bytes, whose length does not fit in 16 bits.
  for (const Bytes& data : {Bytes{}, pattern(1), pattern(16), pattern(70000)}) {
    SCOPED_TRACE(data.size());
    const Bytes secret = encryptWithSecretKey(kKey, data);
    EXPECT_EQ(decryptWithSecretKey(kKey, secret), data);
    // The key with a zero byte appended is another key, so its length has to count and not just
    // its text.
    EXPECT_EQ(decryptWithSecretKey(Bytes{kKey}.u8(0), secret), std::nullopt);

    const Bytes toUser = encryptWithPublicKey(user.publicKey, data);
    EXPECT_EQ(decryptWithPrivateKey(user.privateKey, toUser), data);
    EXPECT_EQ(decryptWithPrivateKey(stranger.privateKey, toUser), std::nullopt);
    // Encrypting the same data again must give another blob, even when the data is empty;
    // otherwise an onlooker could tell equal messages.
    EXPECT_NE(encryptWithPublicKey(user.publicKey, data), toUser);

    const Bytes fromUser = encryptWithPrivateKey(user.privateKey, data);
    EXPECT_EQ(decryptWithPublicKey(user.publicKey, fromUser), data);
    EXPECT_EQ(decryptWithPublicKey(stranger.publicKey, fromUser), std::nullopt);
  }
}

TEST_F(Service, NoByteOfACiphertextCanBeChanged) {
  expectEveryByteCounts(encryptWithSecretKey(kKey, kData), [&](const Bytes& blob) {
    return decryptWithSecretKey(kKey, blob).has_value();
  });
  expectEveryByteCounts(encryptWithPublicKey(user.publicKey, kData), [&](const Bytes& blob) {
    return decryptWithPrivateKey(user.privateKey, blob).has_value();
  });
  expectEveryByteCounts(encryptWithPrivateKey(user.privateKey, kData), [&](const Bytes& blob) {
    return decryptWithPublicKey(user.publicKey, blob).has_value();
  });
}

TEST_F(Service, RefusesToEncryptToAKeyThatEveryoneHolds) {
  // The first 38 bytes stay, so the header still fits, and one repeated value replaces the last
  // 32.
  const Bytes weak = user.publicKey.slice(0, 38).fill(32);
  EXPECT_THROW(encryptWithPublicKey(weak, kData), std::runtime_error);
}

TEST_F(Service, AProofHoldsForOneDataKeyAndCredential) {
  const Bytes proof = makeProof(kData, user.publicKey, signature);
  expectEveryByteCounts(proof, [&](const Bytes& changed) {
    return verifyProof(kData, user.publicKey, credential, changed);
  });
  expectEveryByteCounts(credential, [&](const Bytes& changed) {
    return verifyProof(kData, user.publicKey, changed, proof);
  });
  EXPECT_FALSE(verifyProof(Bytes{kData}.u8(0), user.publicKey, credential, proof));
  EXPECT_FALSE(verifyProof(kData, stranger.publicKey, credential, proof));

  // A well-formed signature of the same credential, but by the wrong key: a proof made from it
  // must fail too.
  const Bytes forged = makeSignature(credential, stranger.privateKey);
  EXPECT_FALSE(
      verifyProof(kData, user.publicKey, credential, makeProof(kData, user.publicKey, forged)));
}

TEST_F(Service, WhoeverChecksAProofCannotMakeAnother) {
  const Bytes proof = makeProof(kData, user.publicKey, signature);
  // The last 32 bytes of the signature are the part that a proof must not give away. The loop
  // tries every run of 32 bytes in the proof in their place, and none may complete the signature.
  const Bytes front = signature.slice(0, signature.size() - 32);
  for (size_t offset = 0; offset + 32 <= proof.size(); ++offset) {
    const Bytes guess = Bytes{front}.raw(proof.slice(offset, 32));
    EXPECT_NE(guess, signature);
  }
  // With other bytes in place of those 32, a proof can still be made, here for new data, but it
  // must not verify.
  const Bytes withoutSecret = Bytes{front}.fill(32);
  EXPECT_FALSE(verifyProof(kKey, user.publicKey, credential,
                           makeProof(kKey, user.publicKey, withoutSecret)));
}

TEST_F(Service, ASignatureCoversItsPurposeAndTheBoundsOfItsPieces) {
  const Bytes signed2 = sign({{"da", 2}, {"ta", 2}});
  EXPECT_EQ(verify({{"da", 2}, {"ta", 2}}, signed2), 0);
  // Both lists join to "data", so the signature has to cover the length of each piece as well as
  // the bytes.
  EXPECT_EQ(verify({{"d", 1}, {"ata", 3}}, signed2), ERR_FAILED_AUTHENTICATION);

  // A server encrypts whatever nonce it is sent. That must not make it sign messages.
  const Bytes coaxed = encryptWithPrivateKey(user.privateKey, kData).slice(6, 64);
  // The 64 bytes from the ciphertext are put behind the header of a real signature, which gives
  // them the form of a signature over the very data that was encrypted.
  EXPECT_EQ(verify({{"data", 4}}, signed2.slice(0, 6).raw(coaxed)), ERR_FAILED_AUTHENTICATION);
}

TEST_F(Service, ValidationStaysWithinTheLengthGiven) {
  const Bytes blobs[] = {user.publicKey,
                         user.privateKey,
                         encryptWithSecretKey(kKey, {}),
                         encryptWithPublicKey(user.publicKey, {}),
                         encryptWithPrivateKey(user.privateKey, {}),
                         credential,
                         signature,
                         makeProof(kData, user.publicKey, signature),
                         sign({}),
                         certificate()};
  for (const Bytes& blob : blobs) {
    SCOPED_TRACE(int{blob[4]});
    EXPECT_EQ(ATX_DataSize(session(), blob.data()), blob.size());
    EXPECT_TRUE(valid(blob));
    // The length given is only a limit: a blob may be followed by other bytes.
    EXPECT_TRUE(valid(Bytes{blob}.u8(0)));
    for (size_t size = 0; size < blob.size(); ++size) {
      Bytes cut = blob.slice(0, size);
      EXPECT_FALSE(valid(cut)) << size;
      // Byte 1 is the low byte of the size. In a blob of less than 256 bytes the header now agrees
      // with the cut, so the refusal has to come from what is missing further on.
      if (size > 1) cut[1] = static_cast<uint8_t>(size);
      EXPECT_FALSE(valid(cut)) << size;
    }
  }
}

TEST_F(Service, ValidationLooksInsideCredentialsAndCertificates) {
  const Bytes pbk = certificate();
  // The patches keep the sums right, so that checking the total is not enough. The two lengths at
  // 18 add up to 22, the bytes of "admin.acme" with its terminator: -2 + 24, then 22 + 0. In the
  // certificate 0xffffffff + 13 wraps round to 12, which is 6 + 6 for the two names. Its key
  // starts at 34 and its signature at 104, so 35 and 105 are their size bytes and 38 is the kind
  // of the key.
  const struct {
    const char* fault;
    const Bytes& blob;
    size_t offset;
    Bytes patch;
  } cases[] = {
      {"newer version", credential, 0, hex("02")},
      {"unknown kind", credential, 4, hex("0b")},
      {"negative optional data", credential, 18, hex("feff 1800")},
      {"no name", credential, 18, hex("1600 0000")},
      {"unterminated name", credential, credential.size() - 1, hex("01")},
      {"sizes that wrap round", pbk, 6, hex("ffffffff 0d000000")},
      {"unterminated issuer", pbk, 26, hex("01")},
      {"unterminated subject", pbk, 32, hex("01")},
      {"key that overstates its size", pbk, 35, hex("ff")},
      {"private key", pbk, 38, hex("02")},
      {"signature that overstates its size", pbk, 105, hex("ff")},
  };
  for (const auto& row : cases) {
    Bytes changed = row.blob;
    std::copy(row.patch.begin(), row.patch.end(), changed.begin() + row.offset);
    EXPECT_FALSE(valid(changed)) << row.fault;
  }
}

TEST_F(Service, AShortBufferGetsItsSizeAndNothingElse) {
  // A filler other than zero shows any write, even one that only clears the buffer.
  const Bytes untouched = Bytes{}.fill(100, 0xEE);
  Bytes first = untouched;
  Bytes second = untouched;
  uint32_t sizes[2] = {};
  // 69 is one byte too few for the public key. Both sizes must come back all the same, and neither
  // buffer may be touched.
  EXPECT_EQ(
      ATX_GenerateKeyPair(session(), 69, &sizes[0], first.data(), 100, &sizes[1], second.data()),
      ERR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(sizes[0], user.publicKey.size());
  EXPECT_EQ(sizes[1], user.privateKey.size());
  EXPECT_EQ(ATX_EncryptWithSecretKey(session(), 3, "key", 4, "data", 25, sizes, first.data()),
            ERR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(sizes[0], 26u);
  EXPECT_EQ(first, untouched);
  EXPECT_EQ(second, untouched);

  // A size that the header cannot state is refused, not cut.
  EXPECT_EQ(ATX_EncryptWithSecretKey(session(), 3, "key", UINT32_MAX, "", 100, sizes, first.data()),
            ERR_INVALID_PARAMETER);
}

TEST_F(Service, OneSessionServesManyThreads) {
  // The threads are joined when the vector goes, at the end of the body, while the keys and the
  // session are still there.
  std::vector<std::jthread> threads;
  for (int count = 0; count < 4; ++count) {
    threads.emplace_back([&] {
      EXPECT_EQ(decryptWithPrivateKey(user.privateKey, encryptWithPublicKey(user.publicKey, kData)),
                kData);
    });
  }
}

}  // namespace
}  // namespace vtx::test
