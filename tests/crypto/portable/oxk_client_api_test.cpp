#include "crypto/portable/oxk_client_api.h"

#include <arpa/inet.h>

#include <filesystem>

#include <gmock/gmock.h>

#include "tests/support/environment.h"
#include "tests/support/scripted_rct.h"
#include "tests/support/temp_dir.h"

namespace vtx::test {
namespace {

using testing::_;
using testing::ElementsAre;
using testing::FieldsAre;
using testing::IsEmpty;

constexpr ContextHandle kContext = 0x10007;
constexpr uint32_t kValid = 0x04000000;
constexpr uint32_t kAttention = 0x02000000;

IOXKClientAPI& api() { return *OXKClientAPI::getInstance(); }

bool isLoaded(const char* name) {
  OVP_ModHandle_t* module = nullptr;
  return OVP_ModGetHandle(name, &module) == 0;
}

std::filesystem::path moduleFolder() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "vtx-modules";
}

// An output that the call must clear.
template <class List>
List* stale() {
  static List list;
  return &list;
}

std::vector<std::string> mechanisms(int32_t expected = 0) {
  auto* list = stale<IOXKClientAPI::string_list>();
  EXPECT_EQ(api().get_peer_mechanisms(kContext, &list), expected);
  std::vector<std::string> names;
  for (const auto* node = list; node != nullptr; node = node->next) names.emplace_back(node->name);
  api().free_string_list(list);
  return names;
}

using Facts = std::vector<std::tuple<std::string, std::string, uint32_t>>;
constexpr auto kServer = &IOXKClientAPI::get_server_info;
constexpr auto kTree = &IOXKClientAPI::get_tree_info;

Facts facts(decltype(kServer) query, int32_t expected = 0, const char* mechanism = "RCTTLS") {
  auto* list = stale<IOXKClientAPI::avpair_list>();
  EXPECT_EQ((api().*query)(kContext, mechanism, &list), expected);
  Facts pairs;
  for (const auto* node = list; node != nullptr; node = node->next) {
    pairs.emplace_back(node->name, node->value, node->status);
  }
  api().free_avpair_list(list);
  return pairs;
}

// What is loaded stays loaded, so each of these needs the process that ctest gives it.

TEST(OxkStart, LoadsNothingWhileDisabledAndTriesAgainLater) {
  {
    const ScopedVariable disabled{"DISABLE_RCT", ""};
    EXPECT_EQ(OXKClientAPI::init(nullptr), 0);
    gss_ctx_id_t security = nullptr;
    uint32_t number = 0;
    bool flag = false;
    EXPECT_THAT((std::array{
                    api().OXKAuthenticateConnection(kContext),
                    api().OXKSetPublicCredentials(kContext),
                    api().configure_mechanisms({}, {}),
                    api().gss_delete_sec_context(&number, &security, nullptr),
                    api().encrypt(security, nullptr, nullptr, 0, true, nullptr, nullptr),
                    api().decrypt(security, nullptr, nullptr, 0, &flag, nullptr, nullptr),
                    api().getHeaderTrailerLength(security, &number, &number),
                    api().is_oxk_enabled(kContext, nullptr, &flag),
                }),
                testing::Each(ERR_SYSTEM_FAILURE));
    EXPECT_FALSE(api().context_active(reinterpret_cast<gss_ctx_id_t>(&number)));
    EXPECT_THAT(mechanisms(ERR_SYSTEM_FAILURE), IsEmpty());
    EXPECT_THAT(facts(kServer, ERR_SYSTEM_FAILURE, "TLS"), IsEmpty());
    EXPECT_FALSE(isLoaded("rctcli"));
  }
  EXPECT_EQ(api().OXKAuthenticateConnection(kContext), ERR_INVALID_REQUEST);
}

TEST(OxkStart, AFailedLoadGivesBackWhatItTookAndNoMore) {
  VTX_REQUIRE_NAMESPACE();
  const TempDir broken;
  std::filesystem::copy(moduleFolder(), broken.path());
  std::filesystem::copy(broken / "librctcli.so", broken / "libgssapi.so");
  ASSERT_TRUE(mountOver(moduleFolder(), broken.path()));
  OVP_ModHandle_t* theHosts = nullptr;
  ASSERT_EQ(OVP_ModLoad("rctcli", &theHosts), 0);

  EXPECT_EQ(OXKClientAPI::init(nullptr), OVP_ERR_NOT_FOUND);
  EXPECT_EQ(api().OXKAuthenticateConnection(kContext), ERR_SYSTEM_FAILURE);
  EXPECT_FALSE(isLoaded("rctssl_cli"));
  EXPECT_FALSE(isLoaded("libgssapi.so"));
  EXPECT_EQ(OVP_ModUnload(theHosts), 0);
  EXPECT_FALSE(isLoaded("rctcli"));
}

TEST(OxkStart, TheShippedModulesLoadFromManyThreadsAndDecline) {
  VTX_REQUIRE_NAMESPACE();
  const TempDir empty;
  ASSERT_TRUE(mountOver(moduleFolder(), empty.path()));
  {
    std::array<std::jthread, 4> threads;
    for (auto& thread : threads) {
      thread = std::jthread{
          [] { EXPECT_EQ(api().OXKAuthenticateConnection(kContext), ERR_INVALID_REQUEST); }};
    }
  }
  EXPECT_EQ(api().OXKSetPublicCredentials(kContext), ERR_INVALID_REQUEST);
  EXPECT_EQ(api().configure_mechanisms({"RCTTLS"}, {}), ERR_INVALID_REQUEST);
  EXPECT_THAT(mechanisms(), IsEmpty());
  EXPECT_THAT(facts(kServer, ERR_SYSTEM_FAILURE), IsEmpty());
}

struct OxkClient : testing::Test {
  OxkClient() {
    rct.hasConnection = [](ContextHandle context) { return context == kContext; };
    rct.caAddress = OVP_AddrBuf_t{.ipv4 = {AF_INET, htons(524), {inet_addr("10.0.0.1")}}};
    tzset();
  }
  ~OxkClient() override { EXPECT_EQ(rct.heldConnections, 0); }

  ScopedVariable zone{"TZ", "EAST-2"};
  ScriptedRct rct;
};

TEST_F(OxkClient, HandsRequestsToTheModulesAndTheirAnswersBack) {
  rct.authenticate = [](ContextHandle context) { return context + 1; };
  rct.setPublicCredentials = [](ContextHandle context) { return context + 2; };
  rct.configure = [](auto& names, auto& settings) {
    return std::stoi(settings.at(*names.begin()));
  };
  EXPECT_EQ(api().OXKAuthenticateConnection(kContext), kContext + 1);
  EXPECT_EQ(api().OXKSetPublicCredentials(kContext), kContext + 2);
  EXPECT_EQ(api().configure_mechanisms({"A"}, {{"A", "-7"}}), -7);

  bool enabled = false;
  const OVP_AddrBuf_t address{};
  EXPECT_EQ(api().is_oxk_enabled(kContext, &address, &enabled), ERR_SYSTEM_FAILURE);
  rct.isEnabled = [&](const OVP_AddrBuf_t* asked, bool* answer) {
    *answer = asked == &address;
    return 0;
  };
  EXPECT_EQ(api().is_oxk_enabled(kContext + 1, &address, &enabled), ERR_SYSTEM_FAILURE);
  EXPECT_EQ(api().is_oxk_enabled(kContext, &address, &enabled), 0);
  EXPECT_TRUE(enabled);
}

TEST_F(OxkClient, ListsMechanismsInDescendingOrderOrNotAtAll) {
  int32_t result = 0;
  rct.peerMechanisms = [&](ContextHandle, RctScript::Names& names) {
    names = {"B", "A", "C"};
    return result;
  };
  EXPECT_THAT(mechanisms(), ElementsAre("C", "B", "A"));
  result = ERR_NO_ACCESS;
  EXPECT_THAT(mechanisms(ERR_NO_ACCESS), IsEmpty());
  rct.peerMechanisms = [](auto&&...) -> int32_t { throw std::bad_alloc{}; };
  EXPECT_THAT(mechanisms(ERR_INSUFFICIENT_MEMORY), IsEmpty());
}

TEST_F(OxkClient, DescribesTheServerAndTheTreeInLocalTime) {
  rct.isCA = true;
  rct.serverCA = {1, 0xFFFFFFFF};
  rct.serverCertificate = {2, 3};
  rct.serverMaterial = {0xFFFFFFFE, 4};
  EXPECT_EQ(facts(kServer),
            (Facts{
                {"RCTCA", "true", kValid},
                {"WRQCA validity start", "Thu Jan  1 02:00:01 1970", kValid},
                {"WRQCA validity end", "Sun Feb  7 08:28:15 2106", kValid},
                {"WRQ server certificate validity start", "Thu Jan  1 02:00:02 1970", kValid},
                {"WRQ server certificate validity end", "Thu Jan  1 02:00:03 1970", kAttention},
                {"WRQ server BA material validity start", "Sun Feb  7 08:28:14 2106", kAttention},
                {"WRQ server BA material validity end", "Thu Jan  1 02:00:04 1970", kAttention},
            }));
  rct.isCA = false;
  EXPECT_THAT(facts(kServer).at(0), FieldsAre("RCTCA", "false", kValid));

  rct.crl = {5, 6};
  rct.caCertificate = {7, 8};
  Facts tree{
      {"RCTCA address", "10.0.0.1:524", kValid},
      {"CRL validity start", "Thu Jan  1 02:00:05 1970", kValid},
      {"CRL validity end", "Thu Jan  1 02:00:06 1970", kAttention},
      {"RCTCA certificate validity start", "Thu Jan  1 02:00:07 1970", kValid},
      {"RCTCA certificate validity end", "Thu Jan  1 02:00:08 1970", kAttention},
  };
  EXPECT_EQ(facts(kTree), tree);
  rct.crl.reset();
  tree.erase(tree.begin() + 1, tree.begin() + 3);
  EXPECT_EQ(facts(kTree), tree);
}

TEST_F(OxkClient, EachEndNeedsAttentionWithinItsOwnWindow) {
  const struct {
    std::optional<RctScript::Period>& period;
    decltype(kServer) query;
    size_t index;
    uint32_t window;
  } cases[] = {
      {rct.serverCA, kServer, 2, 7776000},    {rct.serverCertificate, kServer, 4, 3600},
      {rct.serverMaterial, kServer, 6, 3600}, {rct.crl, kTree, 2, 43200},
      {rct.caCertificate, kTree, 4, 7776000},
  };
  const auto now = static_cast<uint32_t>(std::time(nullptr));
  for (const auto& [period, query, index, window] : cases) {
    period = {now, now + window - 1};
    EXPECT_THAT(facts(query).at(index - 1), FieldsAre(_, _, kValid));
    EXPECT_THAT(facts(query).at(index), FieldsAre(_, _, kAttention));
    period->end += 120;
    EXPECT_THAT(facts(query).at(index), FieldsAre(_, _, kValid));
  }
}

TEST_F(OxkClient, ListsNoFactsForAnotherMechanismOrAfterAFailure) {
  EXPECT_THAT(facts(kServer, 0, "TLS"), IsEmpty());
  rct.serverMaterial.reset();
  rct.caCertificate.reset();
  for (const auto query : {kServer, kTree}) {
    EXPECT_THAT(facts(query, RctScript::kUnknown), IsEmpty());
  }
  rct.hasTlsInfo = false;
  EXPECT_THAT(facts(kTree, ERR_SYSTEM_FAILURE), IsEmpty());
}

}  // namespace
}  // namespace vtx::test
