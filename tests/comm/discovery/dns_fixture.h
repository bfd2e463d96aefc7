#pragma once

#include <arpa/inet.h>
#include <sys/prctl.h>

#include <sstream>

#include <gmock/gmock.h>

#include "comm/comm.h"
#include "comm/discovery/dns/host_settings.h"
#include "dsutil/dsutil.h"
#include "tests/config/child_process.h"
#include "tests/support/allocations.h"
#include "tests/support/bytes.h"
#include "tests/support/environment.h"
#include "tests/support/test_config.h"

namespace vtx::test {

using Texts = std::vector<std::string>;

inline IAddress ipAddress(const char* text) {
  IAddress result{.length = 4};
  if (inet_pton(AF_INET, text, result.address) == 1) return result;
  result.length = 16;
  EXPECT_EQ(inet_pton(AF_INET6, text, result.address), 1);
  return result;
}

inline std::string ipText(ByteView bytes) {
  char text[INET6_ADDRSTRLEN];
  return inet_ntop(bytes.size() == 4 ? AF_INET : AF_INET6, bytes.data(), text, sizeof text);
}

// Such as "tcp 10.0.0.1 524".
inline std::string addressText(TransportType type, ByteView bytes) {
  static const std::map<TransportType, std::string> names{
      {8, "udp "}, {9, "tcp "}, {10, "udp6 "}, {11, "tcp6 "}};
  // Other types, such as host names, come back as their raw bytes, closing zero included.
  if (!names.contains(type)) return {bytes.begin(), bytes.end()};
  EXPECT_EQ(bytes.size(), type < 10 ? 6U : 18U);
  // The port comes first, high byte first: 02 0c 0a 00 00 01 gives port 524 and address 10.0.0.1.
  return names.at(type) + ipText(bytes.subspan(2)) + " " + std::to_string(bytes[0] << 8 | bytes[1]);
}

// The communication layer, with a resolv.conf of its own that names 127.0.0.1. Every test also
// checks that stopping the layer leaks nothing.
class DnsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(DSUtilInit(nullptr), 0);
    ASSERT_EQ(NCInit(nullptr), 0);
    VTX_REQUIRE_NAMESPACE();
    ASSERT_TRUE(mountOver("/etc/resolv.conf", setResolvConf("nameserver 127.0.0.1\n")));
  }

  void TearDown() override {
    NCExit();
    DSUtilExit();
    EXPECT_EQ(liveBlocks(), blocksBefore_);
  }

  std::string setResolvConf(std::string_view text) { return folder_.write("resolv.conf", text); }

  // Starts dnsmasq with these lines of configuration. No other name exists.
  void serve(const std::string& records) {
    const std::string settings = folder_.write(
        "dnsmasq.conf",
        "no-resolv\nno-hosts\nbind-interfaces\nlisten-address=127.0.0.1\nlocal=/#/\nlog-queries\n" +
            records);
    const std::string log = folder_.write("log", "");
    dnsmasq_.emplace([&] {
      // The kernel kills dnsmasq when the test dies, so a crash leaves nothing behind on port 53.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (std::freopen(log.c_str(), "a", stderr) == nullptr) return -1;
      return execlp("dnsmasq", "dnsmasq", "--no-daemon", "-C", settings.c_str(), nullptr);
    });
    ASSERT_TRUE(eventually([&] { return readFile(log).find("started") != std::string::npos; }))
        << readFile(log);
  }

  // What dnsmasq has been asked since the last call, such as "SRV _krtl._tcp.example.com".
  Texts questions() {
    const std::string log = readFile(folder_ / "log");
    std::istringstream news{log.substr(std::exchange(logRead_, log.size()))};
    Texts asked;
    for (std::string word, name; news >> word;) {
      if (word.starts_with("query[") && news >> name)
        asked.push_back(word.substr(6, word.size() - 7) + " " + name);
    }
    return asked;
  }

  TestConfig config;

 private:
  TempDir folder_;
  std::optional<ChildProcess> dnsmasq_;
  size_t logRead_ = 0;
  ptrdiff_t blocksBefore_ = liveBlocks();
};

}  // namespace vtx::test
