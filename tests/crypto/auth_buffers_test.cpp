/*
 * Plays both ends of the login and key exchanges: the library produces or consumes a buffer, and
 * the fixture's peer opens it or builds the matching half. A login goes through begin, which gets
 * a request from the library and parses it as the server would, then answer, which builds a reply
 * from that nonce and pad, then finish, which hands the reply back and checks the recovered key.
 * Handle and context tie the reply to the login that the library keeps pending in between. Calls
 * that allocate run through handedOut, and calls that fill a caller's buffer run through filledIn.
 */
#include "crypto/auth_buffers.h"

#include <functional>
#include <thread>

#include <gmock/gmock.h>

#include "crypto/pending_logins.h"
#include "tests/crypto/started_crypto.h"
#include "tests/support/trace_capture.h"

namespace vtx::test {
namespace {

using testing::HasSubstr;

constexpr int32_t kContext = 0x10007;
constexpr uint32_t kObjectID = 0x8001;
constexpr uint32_t kSeed = 0xA1B2C3D4;
// As long as kOtherHash, so swapping the two changes the value of a hash and nothing else about a
// call.
const Bytes kHash = pattern(16);
const Bytes kOtherHash = Bytes{}.fill(16, 7);

// Runs an allocating call, which must succeed, and takes the blob that it hands out.
template <class Call, class... Arguments>
Bytes handedOut(Call call, Arguments... arguments) {
  void* block = nullptr;
  // The output pointer comes last, so handle and size pointers travel in the pack ahead of it.
  // They are copied as pointers, and the caller still sees what is written through them.
  EXPECT_EQ(call(arguments..., &block), 0);
  return Bytes{adoptBlob(block)};
}

// Runs an ATB call without a buffer, with one a byte short, and with the right one.
template <class Call, class... Arguments>
Bytes filledIn(Call call, Arguments... arguments) {
  uint32_t needed = UINT32_MAX;
  EXPECT_EQ(call(arguments..., &needed, nullptr), ERR_INSUFFICIENT_BUFFER);
  Bytes out = Bytes{}.fill(needed);
  uint32_t size = needed - 1;
  EXPECT_EQ(call(arguments..., &size, out.data()), ERR_INSUFFICIENT_BUFFER);
  // size went in as needed - 1, so this holds only if the refused call raised it to needed and
  // left the buffer alone. If 100 bytes are needed, 99 goes in and 100 must come back beside 100
  // untouched bytes.
  EXPECT_EQ(out, Bytes{}.fill(size));
  EXPECT_EQ(call(arguments..., &size, out.data()), 0);
  EXPECT_EQ(size, needed);
  return out;
}

class AuthBuffers : public StartedCrypto {
 protected:
  // A login as the server sees it.
  struct Login {
    uint32_t handle;
    uint32_t nonce;
    Bytes pad;
    Bytes encryptedSeed;
  };

  Bytes opened(const Bytes& buffer) {
    return peer.decryptWithPrivateKey(server.privateKey, buffer).value();
  }
  Bytes encryptedSeed(const Bytes& hash) {
    return peer.encryptWithSecretKey(hash, Bytes{}.u32(kSeed));
  }
  // What an answer carries beneath the pad: the user's private key, encrypted under the password
  // hash.
  Bytes wrappedKey(const Bytes& hash = kHash) {
    return peer.encryptWithSecretKey(hash, user.privateKey);
  }

  Login parse(uint32_t handle, const Bytes& buffer) {
    Parser plain{opened(buffer)};
    // Braces make the reads run from left to right, in the order of the fields in the buffer. The
    // same calls as arguments in parentheses could run in any order and mix up pad and seed.
    const Login login{handle, plain.u32(), plain.counted(), plain.counted()};
    EXPECT_EQ(plain.remaining(), 0u);
    return login;
  }

  Login begin(const Bytes& hash = kHash, int32_t context = kContext) {
    uint32_t handle = 0;
    uint32_t size = 0;
    const Bytes buffer = handedOut(ATGenerateLoginAuthBuf, context, hash.data(), kSeed,
                                   server.publicKey.data(), &handle, &size);
    EXPECT_EQ(size, buffer.size());
    return parse(handle, buffer);
  }

  // XORs the key with the start of the pad, which is its own inverse, so the same step hides and
  // reveals. Bytes beyond the pad stay as they are: of a 1025-byte key and a 1024-byte pad, the
  // last byte goes through unmasked.
  static Bytes masked(const Login& login, Bytes key) {
    for (size_t index = 0; index < std::min(key.size(), login.pad.size()); ++index) {
      key[index] ^= login.pad[index];
    }
    return key;
  }
  // The reply key is the seed encrypted under kHash, whatever hash the login began with. A login
  // begun under kOtherHash therefore cannot open what this returns.
  Bytes sealed(const Bytes& plain) {
    return peer.encryptWithSecretKey(encryptedSeed(kHash), plain);
  }
  Bytes answer(const Login& login, const Bytes& key) {
    return sealed(Bytes{}.u32(login.nonce).counted(masked(login, key)));
  }

  // Also checks the output on each call: the user's private key on success, and nothing at all on
  // failure. A reply that succeeds with some other key fails the test here, so callers need to
  // look only at the error.
  int32_t finish(uint32_t handle, const Bytes& reply, int32_t context = kContext) {
    void* key = nullptr;
    const int32_t error =
        ATProcessLoginAuthBufResp(context, handle, reply.size(), reply.data(), &key);
    EXPECT_EQ(Bytes{adoptBlob(key)}, error == 0 ? user.privateKey : Bytes{});
    return error;
  }
};

TEST_F(AuthBuffers, LoginRecoversThePrivateKeyOnce) {
  const Login earlier = begin();
  const Login login = begin();
  EXPECT_EQ(login.pad.size(), 1024u);
  EXPECT_EQ(login.encryptedSeed, encryptedSeed(kHash));
  EXPECT_NE(login.pad, earlier.pad);
  EXPECT_NE(login.nonce, earlier.nonce);

  const Bytes reply = answer(login, wrappedKey());
  // Neither a wrong context nor a handle out of step by 1024 may use up the login, since the same
  // reply has to work two lines further down.
  EXPECT_EQ(finish(login.handle, reply, kContext + 1), ERR_NO_SUCH_ENTRY);
  EXPECT_EQ(finish(1024 + login.handle, reply), ERR_NO_SUCH_ENTRY);
  EXPECT_EQ(finish(login.handle, reply), 0);
  // Success removed the pending login, so the same reply cannot be played a second time.
  EXPECT_EQ(finish(login.handle, reply), ERR_NO_SUCH_ENTRY);
}

TEST_F(AuthBuffers, SizeQueriesLeaveALoginAsItWas) {
  // Runs one login to its end before the blocks are counted, so that anything allocated on first
  // use and kept is already in the count.
  finish(begin().handle, {});
  const ptrdiff_t blocks = liveBlocks();
  uint32_t handle = 0;
  const Bytes buffer = filledIn(ATBGenerateLoginAuthBuf, kContext, kHash.data(), kSeed,
                                server.publicKey.data(), &handle);
  const Login login = parse(handle, buffer);

  const Bytes key = wrappedKey();
  // The call writes into the pad it is given, so it gets a copy; login.pad is still needed to work
  // out the expected reply.
  Bytes pad = login.pad;
  const Bytes reply = filledIn(ATBGenerateLoginAuthBufResp, login.nonce, kSeed, kHash.data(),
                               key.data(), pad.data());
  EXPECT_EQ(reply, answer(login, key));
  // The masked key replaces the start of the pad and the rest stays. The short calls inside
  // filledIn must not have masked it already, as a second XOR would undo the first.
  EXPECT_EQ(pad, masked(login, key).raw(login.pad.slice(key.size())));

  // Two of the three calls in here are refused for lack of room. Had either ended the login, the
  // third would find no entry.
  EXPECT_EQ(filledIn(ATBProcessLoginAuthBufResp, kContext, handle, reply.size(), reply.data()),
            user.privateKey);
  // Also shows that the refused request calls left no pending logins behind.
  EXPECT_EQ(liveBlocks(), blocks);
}

TEST_F(AuthBuffers, ABadAnswerFailsAndEndsTheLogin) {
  const Bytes key = wrappedKey();
  // Each function gets the fresh login of its round, because nonce and pad differ from one login
  // to the next and a reply built earlier would fail for the wrong reason.
  const std::pair<const char*, std::function<Bytes(Login)>> cases[] = {
      {"empty", [](const Login&) { return Bytes{}; }},
      {"cut short", [&](const Login& login) { return answer(login, key).slice(0, 60); }},
      {"changed byte",
       [&](const Login& login) {
         Bytes reply = answer(login, key);
         reply.back() ^= 1;
         return reply;
       }},
      {"other nonce",
       [&](Login login) {
         ++login.nonce;
         return answer(login, key);
       }},
      {"count past the end",
       [&](const Login& login) {
         // Announces nine bytes of key and then ends, so the count reaches past the decrypted
         // text.
         return sealed(Bytes{}.words({login.nonce, 9}));
       }},
      {"key cut short", [&](const Login& login) { return answer(login, key.slice(0, 60)); }},
      {"key longer than the pad",
       [&](const Login& login) { return answer(login, Bytes{key}.fill(1025 - key.size())); }},
      {"key under another hash",
       [&](const Login& login) { return answer(login, wrappedKey(kOtherHash)); }},
      {"key that is no blob",
       [&](const Login& login) {
         // Decrypts properly under the right hash, but the 20 bytes that come out are only the
         // start of a key blob.
         return answer(login, peer.encryptWithSecretKey(kHash, user.privateKey.slice(0, 20)));
       }},
  };
  for (const auto& [fault, reply] : cases) {
    const Login login = begin();
    EXPECT_EQ(finish(login.handle, reply(login)), ERR_FAILED_AUTHENTICATION) << fault;
    // The correct answer comes too late: the bad one has already ended the login.
    EXPECT_EQ(finish(login.handle, answer(login, key)), ERR_NO_SUCH_ENTRY) << fault;
  }
}

TEST_F(AuthBuffers, AWrongPasswordFailsOnBothSides) {
  const Login login = begin(kOtherHash);
  uint32_t difference = 0;
  // The return value says only that the test could be made; the verdict is in difference, which is
  // 0 when the hash matches.
  EXPECT_EQ(ATTestHashValidity(kHash.data(), kSeed, login.encryptedSeed.data(), &difference), 0);
  EXPECT_NE(difference, 0u);
  EXPECT_EQ(ATTestHashValidity(kOtherHash.data(), kSeed, login.encryptedSeed.data(), &difference),
            0);
  EXPECT_EQ(difference, 0u);
  // The reply is sealed for kHash while the client began with kOtherHash, so it fails even though
  // nonce and pad are right.
  EXPECT_EQ(finish(login.handle, answer(login, wrappedKey())), ERR_FAILED_AUTHENTICATION);
}

TEST_F(AuthBuffers, TheServerSendsNoKeyLongerThanThePad) {
  Login login = begin();
  // The size that encryption adds, measured on empty input, lets the test hit the limit exactly:
  // 1025 - overhead bytes of plain text give a blob one byte longer than the pad, and 1024 -
  // overhead give one that just fits.
  const size_t overhead = peer.encryptWithSecretKey(kHash, {}).size();
  const Bytes tooLong = peer.encryptWithSecretKey(kHash, pattern(1025 - overhead));
  uint32_t size = 0;
  void* out = nullptr;
  EXPECT_EQ(ATGenerateLoginAuthBufResp(login.nonce, kSeed, kHash.data(), tooLong.data(),
                                       login.pad.data(), &size, &out),
            ERR_FAILED_AUTHENTICATION);

  const Bytes longest = peer.encryptWithSecretKey(kHash, pattern(1024 - overhead));
  Bytes pad = login.pad;
  EXPECT_EQ(handedOut(ATGenerateLoginAuthBufResp, login.nonce, kSeed, kHash.data(), longest.data(),
                      pad.data(), &size),
            answer(login, longest));
  // A key of 1024 bytes covers the whole pad, so nothing of the old pad is left after it.
  EXPECT_EQ(pad, masked(login, longest));
}

TEST_F(AuthBuffers, LoginsThatShareAHandleStayApart) {
  const Login first = begin(kHash, 1);
  // Handles stay below 1024, so one login and 1023 further entries bring the numbering round to
  // the first handle again. From there on only the context tells the two logins apart.
  for (uint32_t count = 0, handle = 0; count < 1023; ++count) {
    ASSERT_EQ(ATBRegisterContext(makeOwned<PendingLogin>(), &handle), 0);
    ASSERT_LT(handle, 1024u);
  }
  const Login second = begin(kHash, 2);
  ASSERT_EQ(first.handle, second.handle);
  EXPECT_EQ(finish(first.handle, answer(first, wrappedKey()), 1), 0);
  EXPECT_EQ(finish(second.handle, answer(second, wrappedKey()), 2), 0);
}

TEST_F(AuthBuffers, LoginsRunSideBySide) {
  // A jthread joins when it is destroyed, so leaving the test body waits for all four threads
  // while the fixture they use still exists.
  std::vector<std::jthread> threads;
  for (int32_t context = 0; context < 4; ++context) {
    threads.emplace_back([this, context] {
      for (int round = 0; round < 5; ++round) {
        const Login login = begin(kHash, context);
        EXPECT_EQ(finish(login.handle, answer(login, wrappedKey()), context), 0);
      }
    });
  }
}

TEST_F(AuthBuffers, RunningOutOfMemoryEndsTheLogin) {
  // Lets one more allocation succeed in each round, so that every allocation in finish gets its
  // turn to fail. The loop ends with the first round in which none did.
  for (size_t successes = 0;; ++successes) {
    const Login login = begin();
    const Bytes reply = answer(login, wrappedKey());
    // Created after the request and the reply are built, so that the failure falls inside finish.
    const FailingAllocation failing{successes};
    const int32_t error = finish(login.handle, reply);
    if (!failing.happened()) break;
    EXPECT_EQ(error, ERR_INSUFFICIENT_MEMORY);
    EXPECT_EQ(finish(login.handle, reply), ERR_NO_SUCH_ENTRY);
  }
}

TEST_F(AuthBuffers, UnknownLoginsAreTraced) {
  const TraceCapture capture;
  // The handle comes first here, whereas the login calls take the context first. Both messages
  // below concern handle 5 in context 9, where no login is pending.
  ATBFreeContext(5, 9);
  finish(5, {}, 9);
  EXPECT_THAT(capture.text(), HasSubstr("Attempted free AT Context Handle 5 failed"));
  EXPECT_THAT(capture.text(), HasSubstr("DS Finish Login request for context 9 failed"));
}

TEST_F(AuthBuffers, SetKeysCarriesAPasswordOnlyWithAPrivateKey) {
  const Bytes hash = peer.hashPassword(kObjectID, "secret");
  uint32_t size = 0;
  // The 6 is the length of "secret". The password itself is not sent, only its length, its hash
  // and the private key wrapped under that hash.
  EXPECT_EQ(opened(handedOut(ATGenerateSetKeysAuthBuf, kContext, kObjectID, "secret", kSeed,
                             server.publicKey.data(), user.privateKey.data(), user.publicKey.data(),
                             &size)),
            Bytes{}
                .words({0, kSeed, kObjectID, 6})
                .counted(hash)
                .counted(wrappedKey(hash))
                .counted(user.publicKey));
  // Without a private key the password length, the hash and the wrapped key all shrink to zero
  // counts, although a password was given.
  EXPECT_EQ(opened(filledIn(ATBGenerateSetKeysAuthBuf, kContext, kObjectID, "secret", kSeed,
                            server.publicKey.data(), nullptr, user.publicKey.data())),
            Bytes{}.words({0, kSeed, kObjectID, 0, 0, 0}).counted(user.publicKey));
}

TEST_F(AuthBuffers, ChangePasswordMovesTheKeyToTheNewHash) {
  const Bytes oldHash = peer.hashPassword(kObjectID, "old");
  const Bytes newHash = peer.hashPassword(kObjectID, "newer");
  uint32_t size = 0;
  EXPECT_EQ(
      opened(handedOut(ATGenerateChangePwdAuthBuf, kContext, kObjectID, "old", "newer", kSeed,
                       server.publicKey.data(), user.privateKey.data(), &size)),
      Bytes{}.u32(kSeed).counted(oldHash).u32(5).counted(newHash).counted(wrappedKey(newHash)));
  // Unlike setting keys, changing a password has nothing to send without the private key, so null
  // is refused even when only the size is asked for.
  EXPECT_EQ(ATBGenerateChangePwdAuthBuf(kContext, kObjectID, "old", "newer", kSeed,
                                        server.publicKey.data(), nullptr, &size, nullptr),
            ERR_INVALID_PARAMETER);
}

TEST_F(AuthBuffers, VerifyPasswordSendsTheEncryptedSeed) {
  uint32_t size = 0;
  const Bytes shown = opened(handedOut(ATGenerateVerifyPwdAuthBuf, kContext, kObjectID, "", kSeed,
                                       server.publicKey.data(), &size));
  // An empty password and a null one hash alike, which is what lets the server recognise an
  // account without a password.
  EXPECT_EQ(shown, encryptedSeed(peer.hashPassword(kObjectID, nullptr)));
  EXPECT_EQ(ATTestNullPassword(kObjectID, kSeed, shown.data()), 1u);
  // The object ID goes into the hash, so the same seed fails to match for a neighbouring ID.
  EXPECT_EQ(ATTestNullPassword(kObjectID + 1, kSeed, shown.data()), 0u);
  ATExit();
  // Once the library is stopped the answer is 0 even for a seed that matched before, so 0 does not
  // prove that a password is set.
  EXPECT_EQ(ATTestNullPassword(kObjectID, kSeed, shown.data()), 0u);
}

TEST_F(AuthBuffers, KeysAreWrappedUnwrappedAndRewrapped) {
  const Bytes wrapped = wrappedKey();
  const Bytes rewrapped = wrappedKey(kOtherHash);
  EXPECT_EQ(handedOut(ATWrapKey, kHash.data(), user.privateKey.data()), wrapped);
  EXPECT_EQ(filledIn(ATBWrapKey, kHash.data(), user.privateKey.data()), wrapped);
  EXPECT_EQ(handedOut(ATUnWrapKey, kHash.data(), wrapped.data()), user.privateKey);
  EXPECT_EQ(filledIn(ATBUnWrapKey, kHash.data(), wrapped.data()), user.privateKey);
  EXPECT_EQ(handedOut(ATReWrapKey, kHash.data(), kOtherHash.data(), wrapped.data()), rewrapped);
  EXPECT_EQ(filledIn(ATBReWrapKey, kHash.data(), kOtherHash.data(), wrapped.data()), rewrapped);

  void* out = nullptr;
  EXPECT_EQ(ATUnWrapKey(kOtherHash.data(), wrapped.data(), &out), ERR_FAILED_AUTHENTICATION);
  const Bytes noBlob = peer.encryptWithSecretKey(kHash, user.privateKey.slice(0, 20));
  // The right hash opens this one, but the contents are no blob, hence a different error from the
  // wrong hash above. During a login both cases give ERR_FAILED_AUTHENTICATION.
  EXPECT_EQ(ATUnWrapKey(kHash.data(), noBlob.data(), &out), ERR_INVALID_REQUEST);
  EXPECT_EQ(out, nullptr);
}

TEST_F(AuthBuffers, DataIsWrappedWithTheHostsKey) {
  const Bytes data = pattern(33);
  // The key bytes are those of 0x01020304 with the lowest byte first.
  const Bytes wrapped = peer.encryptWithSecretKey(hex("04030201"), data);
  uint32_t length = 0;
  void* out = nullptr;
  // Has to run before the key is assigned, because it expects the unwrapping to fail.
  EXPECT_EQ(ATUnWrapData(wrapped.data(), &length, &out), ERR_FAILED_AUTHENTICATION);

  ATDataWrapKey = 0x01020304;
  EXPECT_EQ(handedOut(ATWrapData, data.size(), data.data()), wrapped);
  EXPECT_EQ(filledIn(ATBWrapData, data.size(), data.data()), wrapped);
  EXPECT_EQ(filledIn(ATBUnWrapData, wrapped.data()), data);
  EXPECT_EQ(ATUnWrapData(wrapped.data(), &length, &out), 0);
  // Plain data has no size of its own, unlike a blob, so the length that was handed out is needed
  // to take it over.
  EXPECT_EQ(Bytes{Buffer::adopt(out, length)}, data);
  // The key is a global that outlives the test, so it must not be left set for the tests that
  // follow.
  ATDataWrapKey = 0;
}

TEST_F(AuthBuffers, StartsAreCountedAndAFailedOneLeavesNothing) {
  ASSERT_EQ(ATInit(), 0);
  const Login login = begin();
  const Login abandoned = begin();
  ATExit();
  // The exit above only undid the extra start, so logins that were pending survive it.
  EXPECT_EQ(finish(login.handle, answer(login, wrappedKey())), 0);
  ATExit();
  // One exit more than there were starts. The count must not drop below zero, or the start further
  // down would not open the library again.
  ATExit();
  {
    const FailingAllocation failing;
    EXPECT_EQ(ATInit(), ERR_INSUFFICIENT_MEMORY);
  }
  Secret blob;
  EXPECT_EQ(encryptWith(kHash, kHash, blob), ERR_CRYPTO_NOT_OPEN);
  EXPECT_EQ(finish(abandoned.handle, {}), ERR_NO_SUCH_ENTRY);

  ASSERT_EQ(ATInit(), 0);
  EXPECT_EQ(encryptWith(kHash, kHash, blob), 0);
  // Stopping the library dropped this login, and a restart does not bring it back even for a
  // correct answer.
  EXPECT_EQ(finish(abandoned.handle, answer(abandoned, wrappedKey())), ERR_NO_SUCH_ENTRY);
}

}  // namespace
}  // namespace vtx::test
