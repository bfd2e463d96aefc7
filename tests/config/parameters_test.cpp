#include "config/parameters.h"

#include <gmock/gmock.h>

#include "config/parameter_tables.h"
#include "config/store/config_file.h"
#include "platform/ovp/errors.h"
#include "tests/support/allocations.h"
#include "tests/support/environment.h"
#include "tests/support/test_config.h"
#include "vtx/config.h"

namespace vtx::test {
namespace {

using testing::HasSubstr;
using testing::Not;

constexpr char kPort[] = "v2k.server.tcp-port";
constexpr char kSchema[] = "v2k.kpa.schema";
constexpr char kContext[] = "v2k.vtx.server-context";

int32_t setPort(int32_t port) { return SetParam(kPort, &port); }

std::pair<int32_t, int32_t> getPort() {
  int32_t port = 0;
  const int32_t result = GetParam(kPort, &port, sizeof port);
  return {result, port};
}

TEST(Parameters, EveryRowIsInTheStoreWithItsDefault) {
  const TestConfig config;
  config.writeConfigFile("vtx.conf", "");
  size_t count = 0;
  for (; const std::optional<Parameter> row = parameterAt(count); ++count) {
    char value[1024];
    EXPECT_EQ(GetParam(row->key, value, sizeof value), PARAM_IS_DEFAULT) << row->key;
    if (row->type == CFG_TYPE_INTEGER) {
      EXPECT_EQ(SetParam(row->key, row->defaultValue), 1) << row->key;
    }
  }
  EXPECT_EQ(count, 82U);
}

TEST(Parameters, TablesGiveTypeRangeAndDefaultForTheExactKey) {
  uint32_t type = 0;
  int32_t minimum = -1;
  int32_t maximum = -1;
  const void* value = nullptr;
  ASSERT_EQ(CfgRetMinMaxDef("v2k.kpa.sso.cache-hash-size", &type, &minimum, &maximum, nullptr), 0);
  EXPECT_EQ(std::tuple(type, minimum, maximum), std::tuple(2U, 511, 1021));
  ASSERT_EQ(CfgRetMinMaxDef(kSchema, &type, &minimum, &maximum, &value), 0);
  EXPECT_EQ(std::tuple(type, minimum, maximum), std::tuple(3U, 0, 0));
  EXPECT_STREQ(static_cast<const char*>(value), "rfc2307");
  EXPECT_EQ(CfgRetMinMaxDef("V2K.SERVER.TCP-PORT", &type, &minimum, &maximum, &value),
            OVP_ERR_INVALID_PARAMETER);
}

TEST(Parameters, AreSetWithinTheirRangeAndReset) {
  const TestConfig config{{{"only.in.file", "1"}}};
  const std::string original = readFile(config.path());
  testing::internal::CaptureStderr();
  for (const int32_t port : {0, 65536, -1}) EXPECT_EQ(setPort(port), 0);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("v2k.server.tcp-port,value out of range (1-65535)"));

  EXPECT_EQ(setPort(65535), 1);
  EXPECT_EQ(getPort(), std::pair(1, 65535));
  EXPECT_EQ(readFile(config.path()), original + "v2k.server.tcp-port=65535\n");
  EXPECT_EQ(SetParamToDefault(kPort), 1);
  EXPECT_EQ(getPort(), std::pair(2, 524));
  EXPECT_EQ(readFile(config.path()), original);

  char value[16];
  EXPECT_EQ(GetParam(kPort, value, 1), PARAM_BUFFER_TOO_SMALL);
  EXPECT_EQ(GetParam("only.in.file", value, sizeof value), PARAM_NOT_READ);
  EXPECT_EQ(SetParam("only.in.file", "2"), 0);
  EXPECT_EQ(SetParamToDefault("only.in.file"), 0);
  for (const char* text : {"a#b", "  lead", "trail "})
    EXPECT_EQ(SetParam(kSchema, text), 0) << text;
  EXPECT_EQ(GetParam(kSchema, value, sizeof value), PARAM_IS_DEFAULT);
  ASSERT_EQ(CfgDeleteKey(kPort), 0);
  EXPECT_EQ(getPort().first, PARAM_NOT_READ);
}

TEST(Parameters, AnEmptyTextLeavesNoInvalidLine) {
  const TestConfig config{{{kSchema, "old"}}};
  ASSERT_EQ(SetParam(kSchema, ""), 1);
  char value[8] = "?";
  EXPECT_EQ(GetParam(kSchema, value, sizeof value), PARAM_IS_CHANGED);
  EXPECT_STREQ(value, "");
  EXPECT_THAT(readFile(config.path()), Not(HasSubstr(kSchema)));
}

TEST(Parameters, UnicodeTextTravelsInEachEncoding) {
  const ScopedVariable locale{"LC_ALL", "C"};
  const TestConfig config;
  ASSERT_EQ(SetParam(kContext, "o=\xE9"), 1);
  EXPECT_THAT(readFile(config.path()), HasSubstr("server-context=o=\xC3\xA9\n"));
  char text[16];
  EXPECT_EQ(GetParam(kContext, text, sizeof text), PARAM_IS_CHANGED);
  EXPECT_STREQ(text, "o=\xE9");

  ASSERT_EQ(SetParamWithFlags(kContext, u"\u65E5\u672C", PARAM_ENCODING_UTF16), 1);
  EXPECT_EQ(GetParam(kContext, text, sizeof text), PARAM_NOT_CONVERTIBLE);
  EXPECT_EQ(GetParamWithFlags(kContext, text, 6, PARAM_ENCODING_UTF8), PARAM_BUFFER_TOO_SMALL);
  EXPECT_EQ(GetParamWithFlags(kContext, text, 7, PARAM_ENCODING_UTF8), PARAM_IS_CHANGED);
  EXPECT_STREQ(text, "\xE6\x97\xA5\xE6\x9C\xAC");
  EXPECT_EQ(GetParamWithFlags(kContext, text, sizeof text, 4), PARAM_NOT_READ);

  EXPECT_EQ(SetParamWithFlags(kContext, "\xFF", PARAM_ENCODING_UTF8), 0);
  EXPECT_EQ(SetParamWithFlags(kContext, "x", 4), 0);
  EXPECT_EQ(SetParam(kContext, std::string(257, 'x').c_str()), 0);
  ASSERT_EQ(SetParamWithFlags(kContext, std::string(256, 'x').c_str(), PARAM_ENCODING_UTF8), 1);
  char16_t units[257];
  EXPECT_EQ(GetParamWithFlags(kContext, units, sizeof units, PARAM_ENCODING_UTF16), 1);
  EXPECT_EQ(units, std::u16string(256, u'x'));
}

TEST(Parameters, GiveNoUnicodeTextCutShort) {
  constexpr uint32_t kRoom = 2 * CFG_MAX_UNICODE_LENGTH;
  constexpr uint32_t kUnitSize = sizeof(char16_t);
  std::string longest;
  for (uint32_t i = 0; i < CFG_MAX_UNICODE_LENGTH; ++i) longest += "\xC3\xA9";
  const std::pair<std::string, std::u16string> cases[] = {
      {std::string(2000, 'x'), u""},
      {longest, std::u16string(CFG_MAX_UNICODE_LENGTH, u'\u00E9')},
  };
  for (const auto& [line, expected] : cases) {
    const TestConfig config{{{kContext, line}}};
    const int32_t verdict = expected.empty() ? PARAM_IS_DEFAULT : PARAM_IS_CHANGED;
    std::vector<char16_t> units(kRoom);
    EXPECT_EQ(GetParamWithFlags(kContext, units.data(), kRoom * kUnitSize, PARAM_ENCODING_UTF16),
              verdict);
    EXPECT_EQ(std::u16string{units.data()}, expected);
    std::vector<char> text(kRoom * kUnitSize);
    EXPECT_EQ(GetParamWithFlags(kContext, text.data(), kRoom * kUnitSize, PARAM_ENCODING_UTF8),
              verdict);
    EXPECT_EQ(std::string{text.data()}, expected.empty() ? "" : longest);
  }
}

TEST(Parameters, TheFileIsTheNamedOneElseTheVariablesElseTheInstallations) {
  const TestConfig config;
  EXPECT_EQ(GetConfigFile(), nullptr);
  EXPECT_EQ(GetParamIsModified(std::time(nullptr) + 60), 1);
  InitConfig();
  EXPECT_EQ(GetConfigFile(), config.path());
  EXPECT_EQ(GetParamIsModified(std::time(nullptr) + 60), 0);
  EXPECT_EQ(GetParamIsModified(std::time(nullptr) - 60), 1);
  EXPECT_EQ(EndConfig(), 0);

  const std::string named = config.varDir() + "/created.conf";
  SetConfigFile(named.c_str());
  EXPECT_EQ(setPort(600), 1);
  EXPECT_EQ(readFile(named), "v2k.server.tcp-port=600\n");
  InitConfig();
  EXPECT_EQ(EndConfig(), 1);

  const ScopedVariable unset{"VTX_CONF", std::nullopt};
  SetConfigFile("");
  CfgSetFilePaths();
  EXPECT_STREQ(GetCfgFile(), "/etc/opt/zelvor/Velmora/conf/vtx.conf");
}

TEST(Parameters, TheLibrarysOwnReadsLeaveTheStoreStopped) {
  const TestConfig config{{{"v2k.base.dclient.use-udp", "1"}}};
  const ptrdiff_t before = liveBlocks();
  char text[256];
  for (const param::Text& parameter : {param::kConfigDir, param::kInterfaces, param::kOwnerGroup,
                                       param::kPreferredServer, param::kVarDir})
    EXPECT_TRUE(parameter.read(text)) << parameter.key;
  EXPECT_EQ(text, config.varDir());
  EXPECT_FALSE(param::kVarDir.read({text, config.varDir().size()}));
  EXPECT_STREQ(text, "");

  EXPECT_EQ(param::kAdvertiseLifeTime.read(), 3600);
  EXPECT_EQ(param::kSlpMaxWait.read(), 30);
  EXPECT_EQ(param::kWrqRetries.read(), 3);
  EXPECT_EQ(param::kUseUdp.read(), true);
  EXPECT_EQ(liveBlocks(), before);
}

TEST(Parameters, ThreadsMayStartReadWriteAndStopAtOnce) {
  const TestConfig config{{{kPort, "600"}}};
  std::vector<std::jthread> threads;
  for (int32_t own = 601; own <= 604; ++own) {
    threads.emplace_back([own] {
      for (int round = 0; round < 10; ++round) EXPECT_GE(param::kTcpPort.read(), 600);
      EXPECT_EQ(setPort(own), 1);
      EXPECT_GT(getPort().second, 600);
    });
  }
}

}  // namespace
}  // namespace vtx::test
