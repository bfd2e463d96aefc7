#include <sys/un.h>

#include <cstring>

#include <gmock/gmock.h>

#include "dclient/control/channel.h"
#include "dclient/control/referral_handler.h"
#include "dclient/control/server_parameters.h"
#include "platform/ovp/errors.h"
#include "tests/support/command_server.h"
#include "tests/support/library_fixtures.h"
#include "vtx/library.h"
#include "vtx/resolve.h"
#include "vtx/server_info.h"

namespace vtx::test {
namespace {

using testing::HasSubstr;

std::string clientPath(const std::string& folder) {
  return folder + "/" + std::to_string(getpid());
}

std::string command(const std::string& text, uint32_t size = 50, const char* host = nullptr) {
  std::vector<char> reply(size, '?');
  uint32_t length = 0;
  const int32_t result = send_command_to_host(text.c_str(), reply.data(), size, &length, host);
  if (result != 0) return "error " + std::to_string(result);
  EXPECT_EQ(std::strlen(reply.data()), length);
  return reply.data();
}

class ChannelTest : public testing::Test {
 protected:
  TestConfig config;
  std::optional<CommandServer> server{config.varDir()};
};

TEST_F(ChannelTest, GivesTheReplyBoundedAndTerminated) {
  EXPECT_EQ(command("status"), "status");
  EXPECT_EQ(command("status", 4), "sta");
  EXPECT_EQ(command("status", 1), "");
  char none = '?';
  EXPECT_EQ(v2k_send_command("status", &none, 0, nullptr), -1);
  EXPECT_EQ(none, '?');

  const int32_t channel = v2k_channel_open();
  ASSERT_GE(channel, 0);
  EXPECT_EQ(v2k_channel_close(channel), 0);
  EXPECT_TRUE(std::filesystem::is_socket(clientPath(config.varDir())));
}

TEST_F(ChannelTest, LeavesNoFileWhenItCannotOpen) {
  server.reset();
  EXPECT_EQ(v2k_channel_open(), -ECONNREFUSED);
  EXPECT_EQ(command("status"), "error -1");
  EXPECT_FALSE(std::filesystem::exists(clientPath(config.varDir())));

  std::string deep = config.varDir() + "/";
  deep.resize(sizeof(sockaddr_un::sun_path) - std::strlen("/s-v2kcmd"), 'x');
  std::filesystem::create_directory(deep);
  config.set("v2k.server.vardir", deep);
  EXPECT_EQ(v2k_channel_open(), -1);
  EXPECT_TRUE(std::filesystem::is_empty(deep));
}

TEST_F(ChannelTest, RemovesNothingButASocket) {
  std::filesystem::copy_file(config.path(), clientPath(config.varDir()));
  EXPECT_EQ(v2k_channel_open(), -EADDRINUSE);
  EXPECT_TRUE(std::filesystem::is_regular_file(clientPath(config.varDir())));
}

TEST_F(ChannelTest, ThreadsTakeTurnsAtTheClientPath) {
  std::vector<std::jthread> threads;
  for (const char* word : {"a", "b", "c", "d"}) {
    threads.emplace_back([word] {
      for (int round = 0; round < 25; ++round) ASSERT_EQ(command(word), word);
    });
  }
}

TEST_F(ChannelTest, UsesTheFixedFolderInAContainer) {
  VTX_REQUIRE_NAMESPACE();
  const TempDir var;
  const std::string folder = "opt/zelvor_docker/Velmora/data";
  std::filesystem::create_directories(var / folder);
  CommandServer inContainer{var / folder};
  inContainer.answer("where", Bytes{}.chars("container"));
  ASSERT_TRUE(mountOver("/var", var.path()));

  const ScopedVariable mode{"CONTAINER_MODE", ""};
  EXPECT_EQ(command("where"), "container");
}

// The host's own server, whose var folder only it can tell.
class LocalServerTest : public ConnectedTest {
 protected:
  LocalServerTest() {
    config.set("v2k.server.interfaces", host);
    offerConfigValue(server, Bytes{}.chars(folder.path()).u8(0));
  }

  const std::string host = "127.0.0.1@" + std::to_string(server.port());
  const TempDir folder;
  CommandServer commands{folder.path()};
};

TEST_F(LocalServerTest, ReadsAValueThatFits) {
  char value[10];
  offerConfigValue(server, Bytes{}.chars("12345678").u8(0));
  ASSERT_EQ(WRQExGetCfgParam(context, 7, value, sizeof value), 0);
  EXPECT_STREQ(value, "12345678");
  EXPECT_EQ(server.rawRequests(kWrqCallExtension).back(),
            Bytes{}.be16(0xFFFF).words({kConfigExtension, 0}).u16(1).words({1, 556}).u8(7));

  offerConfigValue(server, Bytes{}.chars("no zero"));
  ASSERT_EQ(WRQExGetCfgParam(context, 7, value, sizeof value), 0);
  EXPECT_STREQ(value, "no zero");
  offerConfigValue(server, Bytes{}.chars("123456789").u8(0));
  EXPECT_EQ(WRQExGetCfgParam(context, 7, value, sizeof value), OVP_ERR_INSUFFICIENT_BUFFER);
}

TEST_F(LocalServerTest, AsksTheNamedHostForItsFolderAndMakesItTheDefault) {
  Bytes address = hex("00 01 7f 00 00 01");
  ASSERT_EQ(DDCSetDefaultAddress(TRANSPORT_TCP, address.size(), address.data()), 0);
  EXPECT_EQ(command("status", 50, host.c_str()), "status");

  TransportType type = 0;
  uint32_t length = 0;
  ASSERT_EQ(DDCGetDefaultAddress(&type, address.size(), &length, address.data()), 0);
  EXPECT_EQ(address, server.address());

  // A host that does not answer leaves it to the default server.
  EXPECT_EQ(command("status", 50, "127.0.0.1:1"), "status");
  server.replyRaw(kWrqFindExtension, {}, kWrqUnsupported);
  EXPECT_EQ(command("status", 50, host.c_str()), "error " + std::to_string(ERR_UNKNOWN_REQUEST));
}

TEST_F(LocalServerTest, AQueryStartsTheLibraryItselfAndReturnsItsErrors) {
  char value[200];
  {
    testing::internal::CaptureStderr();
    const FailingAllocation failing;
    EXPECT_EQ(GetServerParam(host.c_str(), 0, value, sizeof value), ERR_INSUFFICIENT_MEMORY);
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                HasSubstr("Create Context: failed, no alloc space (-150)\n"));
  }
  DDSExit();
  ASSERT_EQ(GetServerParam(host.c_str(), 0, value, sizeof value), 0);
  EXPECT_EQ(value, folder.path());
  EXPECT_NE(DDCCreateContext(module(), &context), 0);
}

TEST_F(LocalServerTest, PacksTheReferralsThatFit) {
  const Bytes ipv4 = pattern(6);
  const Bytes ipv6 = pattern(18);
  commands.answer(
      "referral",
      Bytes{}.words({0, 2, TRANSPORT_TCP}).counted(ipv4).align().u32(TRANSPORT_TCP6).counted(ipv6));
  Bytes buffer(2 * sizeof(NCADDRESS) + 24, 0xEE);
  const auto* records = reinterpret_cast<const NCADDRESS*>(buffer.data());
  uint32_t count = 0;

  ASSERT_EQ(TreeReferralHandler(buffer.size(), &count, buffer.data()), 0);
  ASSERT_EQ(count, 2U);
  EXPECT_THAT(records[0], testing::FieldsAre(TRANSPORT_TCP, 0, 0, 6, &buffer.back() - 5));
  EXPECT_THAT(records[1], testing::FieldsAre(TRANSPORT_TCP6, 0, 0, 18, &buffer.back() - 23));
  EXPECT_EQ(buffer.slice(buffer.size() - 24), Bytes{ipv6}.raw(ipv4));

  ASSERT_EQ(TreeReferralHandler(buffer.size() - 1, &count, buffer.data()), 0);
  EXPECT_EQ(count, 1U);
}

TEST_F(LocalServerTest, AWalkThatIsStuckTriesTheServersThatTheChannelNames) {
  const ScriptedServer other;
  commands.answer("referral", Bytes{}.words({0, 1, TRANSPORT_TCP}).counted(other.address()));
  server.otherwise([](auto&&...) { return refusal(ERR_NO_REFERRALS); });
  EXPECT_NE(DDCResolveName(context, RESOLVE_READABLE, str(u"Ann.Sales.TREE")), 0);
  EXPECT_THAT(other.verbNumbers(), testing::Contains(Verb::ResolveName));
}

TEST_F(LocalServerTest, ReportsWhyThereAreNoReferrals) {
  NCADDRESS records[4];
  const auto ask = [&](Bytes reply) {
    commands.answer("referral", std::move(reply));
    uint32_t count = 9;
    const int32_t result = TreeReferralHandler(sizeof records, &count, records);
    EXPECT_EQ(count, 0U);
    return result;
  };
  EXPECT_EQ(ask({}), ERR_INVALID_REQUEST);
  EXPECT_EQ(ask(Bytes{}.u32(ERR_DS_LOCKED)), ERR_DS_LOCKED);
  EXPECT_EQ(ask(Bytes{}.u32(0)), ERR_INVALID_REQUEST);
  EXPECT_EQ(ask(Bytes{}.words({0, 0})), ERR_NO_REFERRALS);
  EXPECT_EQ(ask(Bytes{}.words({0, 1, TRANSPORT_TCP, 6}).fill(5)), ERR_INVALID_REQUEST);
  offerConfigValue(server, Bytes{}.chars(config.varDir()).u8(0));
  EXPECT_EQ(ask({}), ERR_NO_REFERRALS);
}

}  // namespace
}  // namespace vtx::test
