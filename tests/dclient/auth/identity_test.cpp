#include "comm/identity/identity_table.h"
#include "dclient/auth/auth_data.h"
#include "dclient/auth/background_exchange.h"
#include "dclient/auth/credentials.h"
#include "dclient/auth/identities.h"
#include "dclient/auth/login_verbs.h"
#include "dclient/core/names/caller_form.h"
#include "tests/support/crypto_peer.h"
#include "tests/support/library_fixtures.h"
#include "vtx/vtx.h"

namespace vtx::test {
namespace {

struct CountedOxkCredential final : oxk::IOxkCred {
  void addRef() override { ++references; }
  void release() override { --references; }
  int references = 0;
};

Bytes blobAt(const void* blob) { return {blob, ATDataSize(blob)}; }

class IdentityTest : public ConnectedTest {
 protected:
  static Bytes blobOf(IdentityHandle identity) {
    Owned<void> blob;
    EXPECT_EQ(
        GetDSIdentityInfo(identity, nullptr, nullptr, OutPointer{blob}, nullptr, nullptr, nullptr),
        0);
    return blob ? Bytes{blob.get(), static_cast<const uint32_t*>(blob.get())[4]} : Bytes{};
  }

  IdentityHandle add(const char16_t* dn) const {
    IdentityHandle identity = VTX_NO_HANDLE;
    EXPECT_EQ(DDCAddIdentity(module(), dn, 5, 9, keys.publicKey.data(), keys.privateKey.data(),
                             &identity),
              0);
    return identity;
  }

  const CryptoPeer peer;
  const KeyPair keys = peer.generateKeyPair();
  const Bytes credential = peer.makeCredential(0, 9, u"CN=Ann");
  const Bytes signature = peer.makeSignature(credential, keys.privateKey);
};

TEST_F(IdentityTest, KeepsItsPiecesInOneBlob) {
  IdentityHandle identity = VTX_NO_HANDLE;
  ASSERT_EQ(SaveIdentity(module(), u"T", credential.data(), signature.data(), keys.publicKey.data(),
                         &identity),
            0);
  const uint32_t second = 24 + credential.size();
  const uint32_t third = second + signature.size();
  const uint32_t end = third + keys.publicKey.size();
  EXPECT_EQ(blobOf(identity), Bytes{}
                                  .words({20, 24, second, third, end})
                                  .text(u"T")
                                  .raw(credential)
                                  .raw(signature)
                                  .raw(keys.publicKey));

  IdentityHandle copy = VTX_NO_HANDLE;
  ASSERT_EQ(NCDuplicateIdentityHandle(identity, &copy), 0);
  ASSERT_EQ(NCRemoveIdentity(copy), 0);
  TreeNameBuffer tree{};
  uint32_t flags = 0;
  Owned<void> blob;
  const void* pieces[3] = {};
  ASSERT_EQ(GetDSIdentityInfo(identity, tree.data(), &flags, OutPointer{blob}, &pieces[0],
                              &pieces[1], &pieces[2]),
            0);
  EXPECT_EQ(narrow(tree.data()), "T");
  EXPECT_EQ(flags, 1U);
  EXPECT_EQ(blobAt(pieces[0]), credential);
  EXPECT_EQ(blobAt(pieces[1]), signature);
  EXPECT_EQ(blobAt(pieces[2]), keys.publicKey);

  ASSERT_EQ(DDCAddIdentity(module(), u".[Public].", 0, 1, nullptr, nullptr, &identity), 0);
  EXPECT_EQ(blobOf(identity), Bytes{}.words({20, 38, 38, 38, 38}).text(u"[Public]"));
  ASSERT_EQ(DDCAddIdentity(module(), u"\\T", 0, 1, nullptr, keys.privateKey.data(), &identity), 0);
  EXPECT_EQ(blobOf(identity), Bytes{}.words({20, 24, 24, 24, 24}).text(u"T"));
}

TEST_F(IdentityTest, GivesItsNameInTheFormAskedFor) {
  AnyDN name;
  EXPECT_EQ(DDCGetContextIdentityName(context, name.data()), ERR_INVALID_IDENTITY);
  ASSERT_EQ(DDCSetContextIdentity(context, add(u".CN=A\\.B.O=Sales.TREE.")), 0);
  ASSERT_EQ(DDCSetContextBaseDN(context, "\\TREE", nullptr), 0);
  ASSERT_EQ(DDCGetContextIdentityName(context, name.data()), 0);
  EXPECT_EQ(narrow(text(name.data())), "O=Sales\\CN=A.B");

  ASSERT_EQ(CredToDN(VTX_NO_HANDLE, nullptr, u"[Public]", name.data()), 0);
  EXPECT_EQ(narrow(name.units()), ".[Public].");
  ASSERT_EQ(CredToFullDN(SlashDelims, credential.data(), u"T", name.units()), 0);
  EXPECT_EQ(narrow(name.units()), "\\T\\CN=Ann");
}

TEST_F(IdentityTest, RefusesNamesThatAreNoDN) {
  IdentityHandle identity = 0;
  EXPECT_EQ(DDCAddIdentity(module(), u".CN=Ann", 0, 1, nullptr, nullptr, &identity),
            ERR_ILLEGAL_DS_NAME);
  EXPECT_EQ(identity, VTX_NO_HANDLE);

  // Too long by itself, and only once the tree is added.
  for (const size_t length : {2000, 254}) {
    const Bytes tooLong = peer.makeCredential(
        0, 1, std::u16string(127, u'a') + u"." + std::u16string(length - 128, u'b'));
    EXPECT_EQ(DDCLoginWithStuff(context, "\\TREE\\CN=Ann", tooLong.data(), nullptr, nullptr),
              ERR_ILLEGAL_DS_NAME);
  }
}

TEST_F(IdentityTest, RefusesIdentitiesThatItDidNotMake) {
  struct Foreign final : ICredential {
    void use() override { ++references; }
    void unuse() override { --references; }
    int references = 0;
  } foreign;
  const auto read = [](IdentityHandle identity) {
    IdentitySnapshot snapshot;
    const int32_t result = snapshot.take(identity);
    NCCloseIdentity(identity);
    return result;
  };

  IdentityHandle identity = VTX_NO_HANDLE;
  for (ICredential* other : std::initializer_list<ICredential*>{&foreign, nullptr}) {
    ASSERT_EQ(NCAddIdentity(module(), 0, other, &identity), 0);
    EXPECT_EQ(DCSetOXKCredential(identity, nullptr), ERR_INVALID_IDENTITY);
    EXPECT_EQ(read(identity), ERR_INVALID_IDENTITY);
  }
  EXPECT_EQ(foreign.references, 0);

  for (const Bytes& blob : {Bytes{}, Bytes{}.words({20, 24, 24, 24, 99}).text(u"T"),
                            Bytes{}.words({20, 22, 22, 22, 22}).u16('T'),
                            Bytes{}.words({20, 24, 28, 28, 28}).text(u"T").u32(1)}) {
    ASSERT_EQ(AddIdentity(module(), 0, blob.size(), blob.data(), &identity), 0);
    EXPECT_EQ(read(identity), ERR_INVALID_IDENTITY) << blob;
  }
  const Bytes good = blobOf(add(u"\\T"));
  ASSERT_EQ(AddIdentity(module(), 1, good.size(), good.data(), &identity), 0);
  EXPECT_EQ(read(identity), ERR_INVALID_NAME_SERVICE);
}

TEST_F(IdentityTest, ReplacesOneHalfOfTheCredentialAtATime) {
  CountedOxkCredential oxkCredential;
  const IdentityHandle identity = add(u"\\T\\CN=Ann");
  const Bytes ann = blobOf(identity);
  const Bytes bob = blobOf(add(u"\\T\\CN=Bob"));
  ASSERT_EQ(DDCSetContextIdentity(context, identity), 0);
  EXPECT_EQ(DDCLoginWithOXK(context, nullptr), ERR_INVALID_PARAMETER);
  ASSERT_EQ(DDCLoginWithOXK(context, &oxkCredential), 0);
  EXPECT_EQ(blobOf(identity), ann);

  ASSERT_EQ(UpdateIdentity(identity, bob.size(), bob.data()), 0);
  oxk::IOxkCred* held = nullptr;
  ASSERT_EQ(DCGetOXKCredential(identity, &held), 0);
  ASSERT_EQ(held, &oxkCredential);
  EXPECT_EQ(oxkCredential.references, 2);
  held->release();

  ASSERT_EQ(DCSetOXKCredential(identity, nullptr), 0);
  EXPECT_EQ(oxkCredential.references, 0);
  EXPECT_EQ(blobOf(identity), bob);
}

TEST_F(IdentityTest, HandsOutBlobsForItsHost) {
  Owned<void> made;
  Owned<void> signedBy;
  ASSERT_EQ(DCSignCredential(1, 2, u"CN=Ann", nullptr, OutPointer{made}, OutPointer{signedBy}), 0);
  EXPECT_TRUE(made && !signedBy);
  made.reset();
  EXPECT_NE(
      DCSignCredential(1, 2, u"CN=Ann", credential.data(), OutPointer{made}, OutPointer{signedBy}),
      0);
  EXPECT_TRUE(!made && !signedBy);

  ASSERT_EQ(DCEncryptWithCertificate(keys.publicKey.data(), 2, "hi", OutPointer{made}), 0);
  EXPECT_EQ(peer.decryptWithPrivateKey(keys.privateKey, blobAt(made.get())), Bytes{}.chars("hi"));
  const Bytes sealed = peer.encryptWithPrivateKey(keys.privateKey, hex("01 02 03"));
  uint32_t length = 0;
  ASSERT_EQ(
      DCDecryptWithCertificate(keys.publicKey.data(), sealed.data(), &length, OutPointer{signedBy}),
      0);
  EXPECT_EQ(Bytes(signedBy.get(), length), hex("01 02 03"));

  Bytes message = Bytes{}.fill(4 + sealed.size());
  uint8_t* end = message.data();
  ASSERT_EQ(WPutAuthData(&end, end + message.size(), sealed.data()), 0);
  EXPECT_EQ(message, Bytes{}.counted(sealed));
  const uint8_t* cursor = message.data();
  const void* blob = nullptr;
  ASSERT_EQ(WGetAuthData(&cursor, end, &blob), 0);
  EXPECT_EQ(blob, &message[4]);
  --message[0];
  cursor = message.data();
  EXPECT_EQ(WGetAuthData(&cursor, end, &blob), ERR_INVALID_REQUEST);
}

TEST_F(IdentityTest, ReadsExactlyOnePublicKey) {
  const Bytes request =
      Bytes{}.words({0, VTX_NO_ITERATION, kEntryID, 1, 0, 1}).string(u"Public Key");
  const auto reply = [&](uint32_t syntax, uint32_t values, const Bytes& value,
                         std::u16string_view name = u"Public Key") {
    return Bytes{}
        .words({VTX_NO_ITERATION, 1, 1, syntax})
        .string(name)
        .align()
        .u32(values)
        .counted(value);
  };
  const Bytes good = reply(9, 1, keys.publicKey);
  Bytes key = Bytes{}.fill(keys.publicKey.size());
  uint32_t length = 0;
  const auto read = [&] { return DDCGetPublicKey(context, key.size(), &length, key.data()); };

  EXPECT_EQ(run(read, {{Verb::Read, request, 4096, {}, ERR_INSUFFICIENT_BUFFER},
                       {Verb::Read, request, 8192, good}}),
            0);
  EXPECT_EQ(key, keys.publicKey);
  const std::u16string longestName(VTX_MAX_SCHEMA_NAME_LENGTH, u'K');
  EXPECT_EQ(run(read, {{Verb::Read, request, 4096, reply(9, 1, keys.publicKey, longestName)}}), 0);
  key.pop_back();
  length = 0;
  expectCalls({
      {"two values", read, Verb::Read, request, 4096, reply(9, 2, keys.publicKey),
       ERR_REMOTE_FAILURE},
      {"other syntax", read, Verb::Read, request, 4096, reply(3, 1, keys.publicKey),
       ERR_REMOTE_FAILURE},
      {"cut key", read, Verb::Read, request, 4096, reply(9, 1, key), ERR_REMOTE_FAILURE},
      {"cut reply", read, Verb::Read, request, 4096, good.slice(0, 50), ERR_INVALID_REQUEST},
      {"no room", read, Verb::Read, request, 4096, good, ERR_INSUFFICIENT_BUFFER},
  });
  EXPECT_EQ(length, keys.publicKey.size());

  server.otherwise([](auto&...) { return refusal(ERR_INSUFFICIENT_BUFFER); });
  EXPECT_EQ(read(), ERR_INSUFFICIENT_BUFFER);
}

TEST_F(IdentityTest, RefusesAMalformedAnswerToALogin) {
  const Bytes hash = pattern(16);
  const auto finish = [&](const Bytes& answer) {
    server.reply(Bytes{}.words({1, 2}).counted(answer));
    void* key = nullptr;
    return GetPrivateKey(context, keys.publicKey.data(), 7, hash.data(), nullptr, nullptr, &key);
  };
  const Bytes forged = peer.encryptWithSecretKey(hash, pattern(40));
  EXPECT_EQ(finish(forged), ERR_FAILED_AUTHENTICATION);
  EXPECT_EQ(server.lastVerb().data.slice(0, 12), Bytes{}.words({2, 1, kEntryID}));
  EXPECT_EQ(server.lastVerb().replyRoom, 4096U);

  const ptrdiff_t blocks = liveBlocks();
  EXPECT_EQ(finish(forged.slice(0, 20)), ERR_INVALID_REQUEST);
  EXPECT_EQ(liveBlocks(), blocks);
}

TEST_F(IdentityTest, ProvesItselfWithoutAServerKey) {
  ASSERT_EQ(DDCLoginWithStuff(context, "\\TREE\\CN=Ann", credential.data(), signature.data(),
                              keys.publicKey.data()),
            0);
  const auto authenticate = [&](const void* proven, const void* signedBy, const void* key) {
    return DCAuthenticateConnectionWithStuff(context, u"TREE", proven, signedBy, key, nullptr);
  };
  EXPECT_EQ(authenticate(credential.data(), nullptr, nullptr), ERR_INVALID_SIGNATURE);
  EXPECT_EQ(authenticate(credential.data(), signature.data(), nullptr), ERR_INVALID_CERTIFICATE);
  EXPECT_EQ(authenticate(nullptr, nullptr, nullptr), ERR_INVALID_PARAMETER);

  server.reply(hex("0A 0B 0C 0D"));
  server.reply();
  for (int again = 0; again < 2; ++again) {
    ASSERT_EQ(authenticate(credential.data(), signature.data(), keys.publicKey.data()), 0);
  }
  const std::vector<VerbRequest> verbs = server.verbs();
  ASSERT_EQ(server.verbNumbers(),
            (std::vector{Verb::BeginAuthentication, Verb::FinishAuthentication}));
  EXPECT_EQ(verbs[0].data.slice(0, verbs[0].data.size() - 4),
            Bytes{}.u32(1).string(u"\\TREE\\CN=Ann").align());
  const Bytes statement = Bytes{}.words({0, 60}).raw(hex("0A 0B 0C 0D")).counted(credential);
  EXPECT_EQ(verbs[1].data, Bytes{}
                               .words({0, 0})
                               .counted(credential)
                               .align()
                               .counted(peer.makeProof(statement, keys.publicKey, signature)));
  EXPECT_EQ(DDCContextEntryID(context), kEntryID);
  EXPECT_FALSE(usesUnicode());
}

}  // namespace
}  // namespace vtx::test
