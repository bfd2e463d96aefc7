// Authenticating connections for an identity that a context already has.
#include <barrier>

#include "comm/connection/properties.h"
#include "comm/transport/bad_address_cache.h"
#include "comm/transport/local_referral.h"
#include "dclient/auth/rct_queries.h"
#include "dclient/auth/verify_proof.h"
#include "dclient/core/context/connection.h"
#include "dclient/core/context/host_agent.h"
#include "tests/dclient/auth/login_fixture.h"
#include "tests/support/scripted_rct.h"

namespace vtx::test {
namespace {

using namespace sample;

class AuthenticateTest : public DirectoryLoginTest {
 protected:
  using DirectoryLoginTest::DirectoryLoginTest;

  bool authenticated() const {
    uint32_t result = 7;
    EXPECT_EQ(DDCConnectForIdentity(context, &result), 0);
    return result != 0;
  }

  const CryptoPeer peer;
};

TEST_F(AuthenticateTest, AuthenticatesEachConnectionOnce) {
  ASSERT_EQ(resolve(context, kAnn), 0);
  EXPECT_EQ(DDCAuthenticateConnection(context), ERR_INVALID_IDENTITY);
  become(kAnn);
  EXPECT_FALSE(authenticated());
  ASSERT_EQ(DDCAuthenticateConnection(context), 0);

  const ContextHandle other = newContext();
  ASSERT_EQ(connect(other, tree.beta), 0);
  EXPECT_EQ(whoAmI(other), kNobody);
  ASSERT_EQ(DDCAuthenticateConnection(other), 0);
  EXPECT_EQ(whoAmI(other), signedBy(kAnn));
  EXPECT_EQ(timesServed(Verb::BeginAuthentication), 1U);
}

TEST_F(AuthenticateTest, NeitherSideAcceptsAForgery) {
  const KeyPair real = become(kAnn);
  const KeyPair stranger = peer.generateKeyPair();
  EXPECT_EQ(DDCAuthenticateConnectionWithKey(context, stranger.publicKey.data()),
            ERR_FAILED_AUTHENTICATION);
  EXPECT_EQ(timesServed(Verb::FinishAuthentication), 0U);

  const Bytes credential = peer.makeCredential(0, UINT32_MAX, u"CN=Ann.O=Sales");
  const Bytes forged = peer.makeSignature(credential, stranger.privateKey);
  ASSERT_EQ(
      DDCLoginWithStuff(context, "\\ACME", credential.data(), forged.data(), real.publicKey.data()),
      0);
  EXPECT_EQ(DDCAuthenticateConnection(context), ERR_FAILED_AUTHENTICATION);
  EXPECT_EQ(timesServed(Verb::FinishAuthentication), 1U);
  EXPECT_FALSE(authenticated());
  EXPECT_EQ(whoAmI(context), kNobody);

  // An answer that the server's key did make, but for another nonce.
  tree.on(Verb::BeginAuthentication, [&](VerbCall& call) {
    call.reply.u32(1).counted(peer.encryptWithPrivateKey(stranger.privateKey, hex("01 02 03 04")));
  });
  EXPECT_EQ(DDCAuthenticateConnectionWithKey(context, stranger.publicKey.data()),
            ERR_FAILED_AUTHENTICATION);
  EXPECT_EQ(timesServed(Verb::FinishAuthentication), 1U);
}

TEST_F(AuthenticateTest, NamesTheIdentityByItsIDToAnOlderServer) {
  become(kAnn);
  ASSERT_EQ(resolve(context, kBob), 0);
  tree.on(Verb::BeginAuthentication, [&](VerbCall& call) {
    if (call.request.u32() != 0) throw Refusal{ERR_INVALID_API_VERSION};
    EXPECT_EQ(call.request.u32(), tree.beta.idOf(kAnn));
    EXPECT_EQ(call.request.remaining(), 4U);
    throw Refusal{ERR_LOGIN_LOCKOUT};
  });
  EXPECT_EQ(DDCAuthenticateConnection(context), ERR_LOGIN_LOCKOUT);
  EXPECT_EQ(DDCContextEntryID(context), tree.beta.idOf(kBob));
}

TEST_F(AuthenticateTest, GivesThePublicASessionKey) {
  ASSERT_EQ(DDCLoginAsPublic(context), 0);
  EXPECT_EQ(DDCContextEntryID(context), 0xFF000001);
  ASSERT_EQ(resolve(context, kAnn), 0);
  ASSERT_EQ(DDCAuthenticateConnection(context), 0);
  EXPECT_EQ(whoAmI(context), signedBy(u"[Public]"));
}

TEST_F(AuthenticateTest, ActsForAnotherEntry) {
  setAccount(kAnn, &Account::mayActForOthers);
  become(kAnn);
  ASSERT_EQ(DDCAuthenticateConnection(context), 0);

  IdentityHandle previous = VTX_NO_HANDLE;
  for (const char16_t* name : {kBob, kEve}) {
    ASSERT_EQ(DDCGetContextIdentity(context, &previous), 0);
    ASSERT_EQ(DDCSetAuthzDN(context, narrow(name).c_str()), 0);
    ASSERT_EQ(DDCAuthenticateConnection(context), 0);
    EXPECT_EQ(whoAmI(context), signedBy(name));
  }
  EXPECT_EQ(NCDuplicateIdentityHandle(previous, &previous), ERR_INVALID_IDENTITY);

  tree.beta.stop();
  EXPECT_NE(DDCSetAuthzDN(context, narrow(kBob).c_str()), 0);
  ASSERT_EQ(connect(context, tree.gamma), 0);
  ASSERT_EQ(DDCAuthenticateConnection(context), 0);
  EXPECT_EQ(whoAmI(context), signedBy(kEve));
}

TEST_F(AuthenticateTest, ARefusedImpersonationLogsTheConnectionOut) {
  become(kAnn);
  ASSERT_EQ(DDCSetAuthzDN(context, narrow(kBob).c_str()), 0);
  EXPECT_EQ(DDCAuthenticateConnection(context), ERR_NO_ACCESS);
  EXPECT_FALSE(authenticated());
  EXPECT_EQ(whoAmI(context), kNobody);

  tree.on(Verb::Impersonate, [](VerbCall& call) { call.reply.u32(0); });
  EXPECT_EQ(DDCAuthenticateConnection(context), ERR_UNEXPECTED_REPLY_DATA);
  EXPECT_EQ(whoAmI(context), kNobody);

  tree.on(Verb::Logout, [](VerbCall&) { throw Refusal{ERR_SYSTEM_FAILURE}; });
  EXPECT_EQ(DDCAuthenticateConnection(context), ERR_UNEXPECTED_REPLY_DATA);
  EXPECT_EQ(whoAmI(context), "error " + std::to_string(ERR_TRANSPORT_FAILURE));
}

TEST_F(AuthenticateTest, ThreadsAuthenticateAndUseOneConnectionAtOnce) {
  constexpr size_t kThreads = 4;
  constexpr size_t kRounds = 10;
  for (size_t round = 0; round < kRounds; ++round) {
    become(kAnn);
    ASSERT_FALSE(authenticated());
    std::barrier start{kThreads};
    std::vector<std::jthread> threads;
    for (size_t i = 0; i < kThreads; ++i) {
      ContextHandle own = VTX_NO_HANDLE;
      EXPECT_EQ(DDCDuplicateContext(context, &own), 0);
      threads.emplace_back([&start, own, onlyAsks = i % 2 == 0] {
        start.arrive_and_wait();
        if (onlyAsks) {
          for (int left = 1000; left > 0 && whoAmI(own) == kNobody; --left)
            std::this_thread::yield();
        }
        EXPECT_EQ(DDCAuthenticateConnection(own), 0);
        EXPECT_EQ(whoAmI(own), signedBy(kAnn));
        DDCFreeContext(own);
      });
    }
  }
  EXPECT_EQ(timesServed(Verb::FinishAuthentication), kRounds);
}

TEST_F(AuthenticateTest, LeavesTheHostsAgentToTheHost) {
  const Bytes& referral = tree.beta.referral();
  ASSERT_EQ(NCSetLocalServerReferral(reinterpret_cast<const Referral*>(referral.data())), 0);
  become(kAnn);
  int32_t index = kNoIdentity;
  ASSERT_EQ(DCGetContextIdentityReference(context, &index), 0);
  DCSetAgentIDHandle(index);
  DCSetLocalAuthenticator([](ContextHandle) -> int32_t { return ERR_BAD_LOGIN_TIME; });
  EXPECT_EQ(DDCAuthenticateConnection(context), ERR_BAD_LOGIN_TIME);

  ASSERT_EQ(DCForceContextLocal(context, -1), 0);
  EXPECT_EQ(DDCAuthenticateConnection(context), ERR_INVALID_CONTEXT);
  ASSERT_EQ(DCForceContextLocal(context, 5), 0);
  EXPECT_TRUE(authenticated());
  EXPECT_EQ(DDCSetAuthzDN(context, "\\ACME\\CN=Admin"), ERR_INVALID_REQUEST);
}

TEST_F(AuthenticateTest, ChecksAnotherPartysProofAtAServerThatAnswers) {
  const KeyPair keys = become(kAnn);
  const Bytes credential = peer.makeCredential(0, 1, u"CN=Ann.O=Sales");
  const Bytes proof =
      peer.makeProof(hex("01 02"), keys.publicKey, peer.makeSignature(credential, keys.privateKey));
  const auto verify = [&](const Bytes& data) {
    return DCVerifyProof(context, data.size(), data.data(), credential.data(), u"ACME",
                         proof.data());
  };
  EXPECT_EQ(verify(hex("01 03")), ERR_FAILED_AUTHENTICATION);
  EXPECT_EQ(timesServed(Verb::Read), 2U);
  tree.beta.stop();
  EXPECT_EQ(verify(hex("01 02")), 0);
}

class UnsignedAuthenticateTest : public AuthenticateTest {
 protected:
  UnsignedAuthenticateTest() : AuthenticateTest(WrqOptions{}) {}
};

TEST_F(UnsignedAuthenticateTest, ThePublicNeedsNoExchangeButCannotActForOthers) {
  ASSERT_EQ(resolve(context, kAnn), 0);
  ASSERT_EQ(DDCLoginAsPublic(context), 0);
  const size_t verbs = tree.beta.verbsServed().size();
  ASSERT_EQ(DDCAuthenticateConnection(context), 0);
  EXPECT_TRUE(authenticated());
  EXPECT_EQ(tree.beta.verbsServed().size(), verbs);

  ASSERT_EQ(DDCSetAuthzDN(context, narrow(kBob).c_str()), 0);
  EXPECT_EQ(DDCAuthenticateConnection(context), ERR_NO_ACCESS);
}

class RctTest : public AuthenticateTest {
 protected:
  struct Credential final : oxk::IOxkCred {
    void addRef() override {}
    void release() override {}
  };

  RctTest() : AuthenticateTest(WrqOptions{}) {}

  void becomeAnnWithRct() {
    become(kAnn);
    ASSERT_EQ(DDCLoginWithOXK(context, &credential), 0);
  }

  Credential credential;
  ScriptedRct rct;
};

TEST_F(RctTest, FallsBackOnlyWhenUnsupportedAndNotRequired) {
  const struct {
    int32_t moduleResult;
    uint32_t required;
    int32_t expected;
  } cases[] = {
      {ERR_INVALID_REQUEST, 0, 0},
      {ERR_OBSOLETE_API, 0, 0},
      {-2109, 0, 0},
      {ERR_LOGIN_LOCKOUT, 0, ERR_LOGIN_LOCKOUT},
      {ERR_INVALID_REQUEST, CTXS_REQUIRE_INTEGRITY, ERR_INVALID_REQUEST},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.moduleResult);
    becomeAnnWithRct();
    setSecurity(test.required);
    rct.authenticate = [&](ContextHandle) { return test.moduleResult; };
    EXPECT_EQ(DDCAuthenticateConnection(context), test.expected);
    EXPECT_EQ(whoAmI(context), test.expected == 0 ? narrow(kAnn) : kNobody);
  }
}

TEST_F(RctTest, ImpersonatesAfterTheModuleHasAuthenticated) {
  becomeAnnWithRct();
  rct.authenticate = [](ContextHandle handle) {
    return NCSetConnectionAuthentic(findContext(handle)->connection);
  };
  tree.on(Verb::Impersonate, [](VerbCall& call) {
    EXPECT_EQ(call.request.rest(), Bytes{}.u32(0).string(kBob));
    EXPECT_EQ(call.replyRoom, 16U);
  });
  ASSERT_EQ(DDCSetAuthzDN(context, narrow(kBob).c_str()), 0);
  setFlags(CTX_ESPEC_NAMES);
  EXPECT_EQ(DDCAuthenticateConnection(context), 0);
  EXPECT_EQ(timesServed(Verb::Impersonate), 1U);
  EXPECT_EQ(timesServed(Verb::BeginAuthentication), 0U);
}

TEST_F(RctTest, ConfidentialityThatCannotBeHadIsReported) {
  become(kAnn);
  ASSERT_EQ(DDCAuthenticateConnection(context), 0);
  EXPECT_EQ(DDCEnsureRCTConfidentiality(context), ERR_FAILED_AUTHENTICATION);
  EXPECT_EQ(DDCContextFlagSet(context, CTX_SET_SECURITY), 0U);
  EXPECT_EQ(whoAmI(context), narrow(kAnn));

  EXPECT_EQ(DDCLoginAsPublic(context), 0);
  setSecurity(CTXS_REQUIRE_INTEGRITY);
  EXPECT_EQ(DDCLoginAsPublic(context), ERR_INVALID_REQUEST);
}

TEST_F(RctTest, TellsWhetherTheServerIsACA) {
  const auto ask = [&](const RctScript::Names& offered, std::optional<bool> fact) {
    rct.peerMechanisms = [&](ContextHandle, RctScript::Names& names) { return names = offered, 0; };
    rct.isCA = fact;
    uint8_t isCA = 7;
    const int32_t error = DCOXKisServerOXKCA(context, &isCA);
    return std::pair<int32_t, int>{error, isCA};
  };
  EXPECT_EQ(ask({"A", "RCTTLS", "Z"}, true), std::pair(0, 1));
  EXPECT_EQ(ask({"RCTTLS"}, false), std::pair(0, 0));
  EXPECT_EQ(ask({"A"}, true), std::pair(0, 0));
  rct.hasTlsInfo = false;
  EXPECT_EQ(ask({"RCTTLS"}, true), std::pair(int32_t{ERR_SYSTEM_FAILURE}, 7));
}

}  // namespace
}  // namespace vtx::test
