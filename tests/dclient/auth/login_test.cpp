// Logging in with a password or a key file, from end to end.
#include <sys/stat.h>

#include "comm/connection/properties.h"
#include "config/host/error_mapping.h"
#include "dclient/auth/var_files.h"
#include "dclient/core/context/connection.h"
#include "tests/dclient/auth/login_fixture.h"
#include "tests/support/certificates.h"
#include "tests/support/trace_capture.h"

namespace vtx::test {
namespace {

using namespace sample;
using testing::HasSubstr;
using testing::Not;

class LoginTest : public DirectoryLoginTest {
 protected:
  using DirectoryLoginTest::DirectoryLoginTest;

  uint32_t connectionFlags() const { return NCConnectionFlags(findContext(context)->connection); }
  bool hasIdentity() const { return findContext(context)->identity != VTX_NO_HANDLE; }
};

TEST_F(LoginTest, FollowsAPasswordThroughItsLife) {
  const TraceCapture capture;
  become(kAdmin);
  ASSERT_EQ(resolve(context, kBob), 0);
  EXPECT_EQ(DDCGenerateKeyPair(context, "first-word"), ERR_NO_ACCESS);
  ASSERT_EQ(DDCAuthenticateConnection(context), 0);
  ASSERT_EQ(DDCGenerateKeyPair(context, "first-word"), 0);

  ASSERT_EQ(DDCLogin(context, "first-word"), 0);
  EXPECT_EQ(whoAmI(context), signedBy(kBob));
  ASSERT_EQ(resolve(context, kAdmin), 0);
  ASSERT_EQ(DDCAuthenticateConnection(context), 0);
  EXPECT_EQ(DDCContextEntryID(context), tree.alpha.idOf(kAdmin));
  EXPECT_EQ(whoAmI(context), signedBy(kBob));

  ASSERT_EQ(resolve(context, kBob), 0);
  ASSERT_EQ(DDCChangePassword(context, "first-word", "second-word"), 0);
  EXPECT_EQ(DDCVerifyPassword(context, "first-word"), ERR_FAILED_AUTHENTICATION);
  EXPECT_EQ(DDCVerifyPassword(context, "second-word"), 0);

  ASSERT_EQ(DDCLogout(context), 0);
  EXPECT_FALSE(hasIdentity());
  EXPECT_EQ(DDCLogout(context), 0);
  ASSERT_EQ(DDCLogin(context, "second-word"), 0);
  EXPECT_EQ(whoAmI(context), signedBy(kBob));
  ASSERT_EQ(DDCLogout(context), 0);
  ASSERT_EQ(resolve(context, kBob), 0);
  EXPECT_EQ(whoAmI(context), kNobody);

  EXPECT_THAT(capture.text(), Not(HasSubstr("-word")));
}

TEST_F(LoginTest, LeavesTheContextAsItFoundIt) {
  ASSERT_EQ(resolve(context, kAnn), 0);
  ASSERT_EQ(DDCSetContextBaseDN(context, ".Sales.ACME.", TypelessDotDelims), 0);
  setFlags(CTX_UNICODE | CTX_TUNED_NAMES | CTX_ESPEC_NAMES);
  const uint32_t flags = DDCContextFlags(context);

  ASSERT_EQ(DDCLogin(context, "ann-secret"), 0);
  EXPECT_EQ(whoAmI(context), signedBy(kAnn));
  EXPECT_EQ(DDCContextFlags(context), flags);
  EXPECT_EQ(DDCContextEntryID(context), tree.beta.idOf(kAnn));
  EXPECT_EQ(connectionFlags() & (CONN_PRIVATE | CONN_MONITORED), CONN_MONITORED);
  char16_t name[VTX_MAX_DN_LENGTH + 1];
  ASSERT_EQ(DDCGetContextIdentityName(context, name), 0);
  EXPECT_EQ(narrow(name), "Ann");
}

TEST_F(LoginTest, KeepsAPrivateConnectionPrivateAndOthersOutOfIt) {
  ASSERT_EQ(resolve(context, kAnn), 0);
  ContextHandle bystander = VTX_NO_HANDLE;
  ASSERT_EQ(DDCDuplicateContext(context, &bystander), 0);
  setFlags(CTX_PRIVATE_CONNECTION);

  ASSERT_EQ(DDCLogin(context, "ann-secret"), 0);
  EXPECT_TRUE(DDCContextFlags(context) & CTX_PRIVATE_CONNECTION);
  EXPECT_TRUE(connectionFlags() & CONN_PRIVATE);
  EXPECT_EQ(whoAmI(bystander), kNobody);
}

TEST_F(LoginTest, RefusesAWrongPasswordAndKeepsNothingOfIt) {
  EXPECT_EQ(logIn(kAnn, "wrong"), ERR_FAILED_AUTHENTICATION);
  const ptrdiff_t blocks = liveBlocks();
  EXPECT_EQ(DDCLogin(context, nullptr), ERR_FAILED_AUTHENTICATION);
  EXPECT_EQ(DDCChangePassword(context, "wrong", "mine"), ERR_FAILED_AUTHENTICATION);
  EXPECT_EQ(liveBlocks(), blocks);

  EXPECT_FALSE(hasIdentity());
  EXPECT_FALSE(DDCContextFlags(context) & CTX_PRIVATE_CONNECTION);
  EXPECT_EQ(timesServed(Verb::ChangePassword), 0U);
}

TEST_F(LoginTest, LogsInWithAnExpiredPasswordAndChangesIt) {
  setAccount(kAnn, &Account::passwordExpired);
  EXPECT_EQ(logIn(kAnn, "ann-secret"), ERR_PASSWORD_EXPIRED);
  EXPECT_EQ(whoAmI(context), signedBy(kAnn));
  EXPECT_EQ(DDCChangePassword(context, "ann-secret", "fresh"), 0);
  EXPECT_EQ(timesServed(Verb::ChangePassword), 1U);
}

TEST_F(LoginTest, LogsOutWhenTheConnectionCannotBeAuthenticated) {
  tree.on(Verb::FinishAuthentication, [](VerbCall&) { throw Refusal{ERR_BAD_LOGIN_TIME}; });
  EXPECT_EQ(logIn(kAnn, "ann-secret"), ERR_BAD_LOGIN_TIME);
  EXPECT_FALSE(hasIdentity());
  EXPECT_EQ(findContext(newContext())->identity, VTX_NO_HANDLE);
}

TEST_F(LoginTest, DoesWithoutThePasswordManagerOnlyIfItMay) {
  ASSERT_EQ(resolve(context, kAnn), 0);
  setSecurity(CTXS_REQUIRE_MANAGER);
  EXPECT_EQ(DDCLogin(context, "ann-secret"), ERR_OPERATION_FAILED);
  EXPECT_EQ(DDCVerifyPassword(context, "ann-secret"), ERR_OPERATION_FAILED);
  EXPECT_EQ(DDCChangePassword(context, "ann-secret", "new"), ERR_OPERATION_FAILED);
  EXPECT_EQ(DDCGenerateKeyPair(context, "new"), ERR_OPERATION_FAILED);
  EXPECT_EQ(timesServed(Verb::BeginLogin), 0U);
}

const Certificate& authority() {
  static const Certificate root = Certificate::root("ACME CA");
  return root;
}

class TlsLoginTest : public LoginTest {
 protected:
  TlsLoginTest()
      : LoginTest({.negotiationFlags = kWrqSigning,
                   .tls = authority().issueServer("server").serverContext()}) {}
};

TEST_F(TlsLoginTest, SendsNoVerbInTheClear) {
  setSecurity(CTXS_TLS);
  const std::string trusted = config.writeConfigFile("ca.pem", authority().pem());
  ASSERT_EQ(DDCSetSecurityInfo(context, SECURITY_INFO_CA_FILE, trusted.c_str()), 0);
  ASSERT_EQ(logIn(kAnn, "ann-secret"), 0);
  EXPECT_EQ(whoAmI(context), signedBy(kAnn) + " tls");
  ASSERT_EQ(resolve(context, kEve), 0);
  ASSERT_EQ(DDCAuthenticateConnection(context), 0);
  EXPECT_EQ(whoAmI(context), signedBy(kAnn) + " tls");

  for (const DirectoryServer& server : tree.servers()) {
    for (const WrqRequest& request : server.requests(WrqType::Request)) {
      EXPECT_TRUE(request.tls || request.function != kWrqDirectory);
    }
  }
}

class ObjectKeyTest : public LoginTest {
 protected:
  void SetUp() override {
    LoginTest::SetUp();
    become(kBob);
    ASSERT_EQ(resolve(context, kAnn), 0);
    ASSERT_EQ(DDCAuthenticateConnection(context), 0);
  }

  size_t filesInVarFolder() const {
    return std::ranges::distance(std::filesystem::directory_iterator{config.varDir()});
  }

  const std::string keyFile = config.varDir() + "/.vtxwskey";
};

TEST_F(ObjectKeyTest, ReplacesTheKeyFileAndLogsInWithIt) {
  const std::string old(500, 'x');
  ASSERT_EQ(WriteVarFile(".vtxwskey", old.size(), old.data()), 0);
  ASSERT_EQ(chmod(keyFile.c_str(), 0666), 0);
  ASSERT_EQ(DDCCreateObjectKeyPair(context), 0);
  EXPECT_EQ(std::filesystem::status(keyFile).permissions(), std::filesystem::perms{0600});
  EXPECT_EQ(filesInVarFolder(), 1U);

  uint32_t length = 0;
  void* key = nullptr;
  ASSERT_EQ(ReadVarFile(".vtxwskey", &length, &key), 0);
  EXPECT_EQ(length, ATDataSize(key));
  std::free(key);

  ASSERT_EQ(DDCObjectAuth(context), 0);
  EXPECT_EQ(whoAmI(context), signedBy(kAnn));
}

TEST_F(ObjectKeyTest, KeepsTheOldPairWhenEitherHalfCannotBeStored) {
  ASSERT_EQ(DDCCreateObjectKeyPair(context), 0);
  config.set("v2k.server.vardir", config.varDir() + "/missing");
  EXPECT_NE(DDCCreateObjectKeyPair(context), 0);
  config.set("v2k.server.vardir", config.varDir());
  tree.on(Verb::SetKeys, [](VerbCall&) { throw Refusal{ERR_NO_ACCESS}; });
  EXPECT_EQ(DDCCreateObjectKeyPair(context), ERR_NO_ACCESS);

  EXPECT_EQ(filesInVarFolder(), 1U);
  EXPECT_EQ(DDCObjectAuth(context), 0);
}

TEST_F(ObjectKeyTest, TellsAnUnreadableKeyFromNone) {
  ASSERT_EQ(DDCCreateObjectKeyPair(context), 0);
  const std::string key = readFile(keyFile);
  std::filesystem::remove(keyFile);
  std::filesystem::create_symlink(keyFile, keyFile);
  EXPECT_EQ(DDCObjectAuth(context), ErrnoToDSError(ELOOP));
  EXPECT_EQ(whoAmI(context), signedBy(kBob));

  std::filesystem::remove(keyFile);
  EXPECT_EQ(DDCObjectAuth(context), ERR_INVALID_SIGNATURE);
  EXPECT_FALSE(hasIdentity());

  ASSERT_EQ(WriteVarFile(".vtxwskey", key.size() - 1, key.data()), 0);
  ASSERT_EQ(resolve(context, kAnn), 0);
  EXPECT_EQ(DDCObjectAuth(context), ERR_INVALID_SIGNATURE);
}

}  // namespace
}  // namespace vtx::test
