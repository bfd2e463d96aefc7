// The password manager and the authentication service, with modules of the tests' own.
#include <future>

#include "dclient/auth/authentication_service.h"
#include "dclient/auth/password_manager.h"
#include "dclient/auth/password_record.h"
#include "dclient/auth/simple_passwords.h"
#include "tests/dclient/auth/login_fixture.h"
#include "tests/dclient/auth/scripted_services.h"
#include "tests/support/trace_capture.h"

vtx::test::ServiceScript* service_script = nullptr;

namespace vtx::test {
namespace {

using namespace sample;
using testing::ElementsAre;
using testing::HasSubstr;

class ManagerTest : public DirectoryLoginTest {
 protected:
  ManagerTest() { service_script = &script; }

  void SetUp() override {
    DirectoryLoginTest::SetUp();
    ASSERT_EQ(resolve(context, kAnn), 0);
  }

  std::vector<std::string> takeCalls() { return std::exchange(script.calls, {}); }

  static std::string baseOf(ContextHandle handle) {
    char base[VTX_LOCAL_DN_SIZE] = "";
    EXPECT_EQ(DDCGetContextBaseDN(handle, base, nullptr), 0);
    return base;
  }

  ServiceScript script;
};

TEST_F(ManagerTest, TakesThePlaceOfTheDirectory) {
  const TraceCapture capture;
  std::vector<std::string> bases;
  script.onContext = [&](ContextHandle handle) { bases.push_back(baseOf(handle)); };
  script.retry = KTV_RETRY_IN_DIRECTORY;
  ASSERT_EQ(DDCSetContextBaseDN(context, "\\ACME", nullptr), 0);

  EXPECT_EQ(DDCLogin(context, "s3cr3t"), 0);
  setSecurity(0x2 | CTXS_MANAGER_LEVEL_HIGH);
  EXPECT_EQ(DDCVerifyPassword(context, nullptr), 0);
  setSecurity(0x1 | CTXS_MANAGER_LEVEL_LOW, CTXS_MANAGER_LEVEL_HIGH);
  EXPECT_EQ(DDCChangePassword(context, "s3cr3t", "b"), 0);
  script.status = 0x2000;
  EXPECT_EQ(DDCGenerateKeyPair(context, "s3cr3t"), 0);

  EXPECT_THAT(takeCalls(), ElementsAre("Login 0 1 s3cr3t_", "Verify 2 3 _", "Change 3 1 s3cr3t_ b_",
                                       "Status 3", "Set 3 1 s3cr3t_"));
  EXPECT_THAT(bases, ElementsAre(".+.", ".+.", "\\ACME", "\\ACME"));
  EXPECT_EQ(timesServed(Verb::BeginLogin), 0U);
  EXPECT_THAT(capture.text(), HasSubstr("returned KIRU error = 0, fallback to VTX = true"));
  EXPECT_THAT(capture.text(), testing::Not(HasSubstr("s3cr3t")));
}

TEST_F(ManagerTest, DecidesWhetherTheDirectoryIsTriedAfterAFailure) {
  script.results = {{"Login", -1668}, {"Verify", -1668}, {"Change", -1668}, {"Set", -1668}};
  tree.on(Verb::BeginLogin, [](VerbCall&) { throw Refusal{ERR_DS_LOCKED}; });
  for (const auto& [retry, expected] : {std::pair{0U, ERR_LOGIN_LOCKOUT}, {1U, ERR_DS_LOCKED}}) {
    script.retry = retry;
    EXPECT_EQ(DDCLogin(context, "a"), expected);
    EXPECT_EQ(DDCVerifyPassword(context, "a"), expected);
    EXPECT_EQ(DDCChangePassword(context, "a", "b"), expected);
    EXPECT_EQ(DDCGenerateKeyPair(context, "a"), expected);
  }
}

TEST_F(ManagerTest, IsNotAskedWhatItCannotDo) {
  uint32_t fallback = 0;
  script.status = 0x1FFE;
  EXPECT_EQ(KTVSetPassword(context, "a", &fallback), ERR_SYSTEM_FAILURE);
  EXPECT_EQ(fallback, 1U);
  setSecurity(CTXS_MANAGER_LEVEL_LOW | CTXS_MANAGER_LEVEL_HIGH);
  EXPECT_EQ(KTVVerifyPassword(context, "a", &fallback), ERR_INVALID_PARAMETER);
  EXPECT_THAT(takeCalls(), ElementsAre("Status 0"));
}

TEST_F(ManagerTest, IsSwitchedOffByOneWord) {
  for (const auto& [value, expected] :
       {std::pair<const char*, int32_t>{"FALSE", ERR_INVALID_REQUEST}, {"falsely", 0}}) {
    const ScopedVariable setting{"VTXD_TRY_KIRULOGIN_FIRST", value};
    restart();
    uint32_t fallback = 7;
    EXPECT_EQ(KTVVerifyPassword(context, "a", &fallback), expected);
    EXPECT_EQ(fallback, expected != 0);
  }
}

TEST_F(ManagerTest, IsNotUnloadedUnderARunningCall) {
  std::future<void> stopped;
  bool nested = false;
  script.onContext = [&](ContextHandle handle) {
    if (std::exchange(nested, true)) return;
    stopped = std::async(std::launch::async, KTVExit);
    uint32_t fallback = 0;
    EXPECT_TRUE(eventually([&] { return KTVChangePassword(handle, "", "", &fallback) != 0; }));
  };
  EXPECT_EQ(DDCVerifyPassword(context, "a"), 0);
  stopped.wait();
  ASSERT_GE(script.calls.size(), 2U);
  EXPECT_THAT(std::vector(script.calls.end() - 2, script.calls.end()),
              ElementsAre("Verify 0 1 a_", "Exit"));
}

TEST(ManagerErrors, BecomeDirectoryErrors) {
  const std::pair<int32_t, int32_t> cases[] = {
      {-1676, ERR_FAILED_AUTHENTICATION},
      {-1686, ERR_OPERATION_FAILED},
      {-1645, ERR_BINDERY_LOCKED},
      {-1633, ERR_INSUFFICIENT_BUFFER},
      {-5, -5},
      {-799, -799},
      {-800, ERR_SYSTEM_FAILURE},
      {-6000, ERR_SYSTEM_FAILURE},
      {-6001, -6001},
      {-2210, -2210},
      {-16021, -16021},
      {-16022, ERR_SYSTEM_FAILURE},
      {-16034, -16034},
      {-16055, -16055},
      {3, ERR_SYSTEM_FAILURE},
  };
  for (const auto& [code, error] : cases) EXPECT_EQ(MapKTVToDSErr(code), error) << code;
}

TEST(PasswordRecords, FollowThePrefix) {
  const auto record = [](uint8_t type, std::string_view stored) {
    return Bytes{}.u8(type).chars(stored).u8(0);
  };
  const std::string longest = "{sha}" + std::string(336, 'A') + "AAA=";
  const std::pair<std::string, Bytes> cases[] = {
      {"", record(1, "")},
      {"a{sha}", record(1, "a{sha}")},
      {std::string(300, 'x'), record(1, std::string(254, 'x'))},
      {"{SHA}+/8=", record(2, "\xFB\xFF")},
      {"{md5}YWJjZA==", record(3, "abcd")},
      {"{Crypt}$1$=", record(4, "$1$=")},
      {"{ssha}YWJj", record(8, "abc")},
      {longest, record(2, std::string(254, '\0'))},
  };
  for (const auto& [password, expected] : cases) {
    PasswordRecord built;
    ASSERT_EQ(built.build(password.c_str()), 0) << password;
    EXPECT_EQ(Bytes{built.bytes()}, expected);
    EXPECT_EQ(GetPasswordHashType(password.c_str()), expected[0]);
  }

  const std::string tooLong = "{sha}" + std::string(340, 'A');
  for (const char* password : {"{sha1}YWJj", "{", "{sha}YW!j", "{sha}YWJ", "{sha}Y===", "{sha}YW=j",
                               "{sha}YQ==YWJj", "{sha}YQ=", "{sha}YWI=\n", tooLong.c_str()}) {
    EXPECT_EQ(PasswordRecord{}.build(password), ERR_BAD_PASSWORD) << password;
  }
  EXPECT_EQ(GetPasswordHashType("{x}"), -1);
}

TEST(PasswordRecords, DecodeBase64UpToThePaddingThatEndsIt) {
  struct Case {
    const char* text;
    int32_t result;
    std::string_view decoded;
  };
  const Case cases[] = {
      {"YWJj", 0, "abc"},      {"YQ==", 0, "a"},
      {"YWI=", 0, "ab"},       {"YQ==YWJj", 0, "a"},
      {"YWI=\n", 0, "ab"},     {"YWJjYQ==YWJj", 0, "abca"},
      {"YW=j", 0, "a"},        {"", 0, ""},
      {"YWJj\n", -1, "abc"},   {"YW!j", -1, ""},
      {"YWJjY!==", -1, "abc"}, {"Y===", -1, ""},
      {"YWJjYWI", -1, "abc"},
  };
  for (const auto& [text, result, decoded] : cases) {
    Bytes out = Bytes{}.fill(8, 0xFF);
    uint32_t length = 99;
    EXPECT_EQ(DCb64tobin(out.data(), text, &length), result) << text;
    EXPECT_EQ(length, decoded.size()) << text;
    EXPECT_EQ(out.slice(0, decoded.size() + 2), Bytes{}.chars(decoded).u8(0).u8(0xFF)) << text;
  }
}

// The library as a server has it.
class SimplePasswordTest : public ManagerTest {
 protected:
  void SetUp() override {
    ManagerTest::SetUp();
    ASSERT_EQ(DDCGetContextCompatInfo(context, nullptr, nullptr), 0);
    ASSERT_EQ(InitKIRU(), 0);
    script.calls.clear();
    script.results = {{"Change", ERR_INVALID_REQUEST}, {"Set", ERR_INVALID_REQUEST}};
    script.retry = KTV_RETRY_IN_DIRECTORY;
  }

  void TearDown() override {
    UnInitKIRU();
    ManagerTest::TearDown();
  }

  bool stored() const {
    return std::ranges::any_of(script.calls,
                               [](const std::string& call) { return call.starts_with("Store"); });
  }
};

TEST_F(ManagerTest, AServerStartsTheServiceWithItsOwnManager) {
  EXPECT_EQ(DCSimplePasswordStore(context, "a"), ERR_SYSTEM_FAILURE);
  script.results["Init"] = ERR_FATAL;
  EXPECT_EQ(InitKIRU(), ERR_FATAL);
  EXPECT_EQ(KIRUClientStart(), ERR_SYSTEM_FAILURE);
  EXPECT_THAT(takeCalls(), ElementsAre("Exit", "Init"));

  script.results.clear();
  ASSERT_EQ(InitKIRU(), 0);
  EXPECT_THAT(takeCalls(), ElementsAre("Init", "Init"));
  EXPECT_EQ(DDCVerifyPassword(context, "a"), 0);
  UnInitKIRU();
  EXPECT_THAT(takeCalls(), ElementsAre("Verify 0 1 a_", "Exit"));
  EXPECT_EQ(DCSimplePasswordVerify(context, "a", 0, 0), ERR_SYSTEM_FAILURE);
}

TEST_F(SimplePasswordTest, IsStoredInPlaceOfAKeyPair) {
  setFlags(CTX_SIMPLE_PASSWORDS);
  EXPECT_EQ(DDCGenerateKeyPair(context, "{md5}!"), ERR_BAD_PASSWORD);
  EXPECT_FALSE(stored());
  ASSERT_EQ(DDCSetContextBaseDN(context, "\\ACME\\O=Sales", nullptr), 0);
  EXPECT_EQ(DDCGenerateKeyPair(context, "word"), 0);
  EXPECT_EQ(script.calls.back(), "Store CN=Ann 4 0 PASSWORD HASH \1word_");
  EXPECT_EQ(timesServed(Verb::BeginLogin), 0U);
}

TEST_F(SimplePasswordTest, IsCheckedByTheMethodsOfASequence) {
  script.methodsLeft = 2;
  script.onContext = [](ContextHandle handle) { EXPECT_EQ(baseOf(handle), ".ACME."); };
  uint8_t methodUsed = 7;
  ASSERT_EQ(DCSimplePasswordVerifyEx(context, "word", 1, 0, &methodUsed), 0);
  EXPECT_THAT(takeCalls(),
              ElementsAre("Create", "Put 2 10 ACME", "Put 7 4 \1", "Put 6 4 word",
                          "Put 1 30 Ann.Sales.ACME", "Find 1 4 9 1024", "Put 11 4 S", "CanDo",
                          "Invoke 2", "Next", "Invoke 1", "Next", "LocalAuthenticate", "Destroy"));
  EXPECT_EQ(methodUsed, 1);
  EXPECT_EQ(baseOf(context), "\\");

  script.results["Authenticate"] = ERR_NO_ACCESS;
  EXPECT_EQ(DCSimplePasswordVerifyEx(context, "word", 1, 1, &methodUsed), ERR_NO_ACCESS);
  EXPECT_EQ(methodUsed, 0);

  script.methodsLeft = 1;
  script.results["Invoke"] = ERR_FAILED_AUTHENTICATION;
  EXPECT_EQ(DCSimplePasswordVerifyEx(context, "word", 1, 1, &methodUsed),
            ERR_FAILED_AUTHENTICATION);
  EXPECT_EQ(methodUsed, 1);
  EXPECT_EQ(script.calls.back(), "Destroy");
}

TEST_F(SimplePasswordTest, ChangesOnlyAfterTheOldOneIsChecked) {
  tree.on(Verb::BeginLogin, [](VerbCall&) { throw Refusal{ERR_DS_LOCKED}; });
  const struct {
    uint32_t flags;
    int32_t check;
    int32_t expected;
    size_t directoryTries;
  } cases[] = {
      {0, 0, 0, 1},
      {0, ERR_BAD_PASSWORD, ERR_DS_LOCKED, 1},
      {CTX_SIMPLE_PASSWORDS, 0, 0, 0},
      {CTX_SIMPLE_PASSWORDS, ERR_BAD_PASSWORD, ERR_BAD_PASSWORD, 0},
  };
  for (const auto& test : cases) {
    setFlags(test.flags);
    script.calls.clear();
    script.results["CanDo"] = test.check;
    const size_t tries = timesServed(Verb::BeginLogin);
    EXPECT_EQ(DDCChangePassword(context, "old", "new"), test.expected);
    EXPECT_EQ(stored(), test.check == 0);
    EXPECT_EQ(timesServed(Verb::BeginLogin) - tries, test.directoryTries);
  }
}

}  // namespace
}  // namespace vtx::test
