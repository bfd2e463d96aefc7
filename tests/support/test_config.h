#pragma once

#include <map>
#include <optional>
#include <string>

#include "tests/support/temp_dir.h"

namespace vtx::test {

// A vtx.conf of the test's own, which VTX_CONF names for the scope. Make it before the library
// starts. Unless the settings say otherwise, the configuration and var folders lie beside it and
// the host's own server is on 127.0.0.1, at v2k.server.tcp-port.
//
//   TestConfig config{{{"v2k.base.dclient.use-udp", "1"}}};
//   config.writeConfigFile("hosts.vtx", "...");
class TestConfig {
 public:
  using Settings = std::map<std::string, std::string>;

  explicit TestConfig(Settings settings = {});
  TestConfig(const TestConfig&) = delete;
  TestConfig& operator=(const TestConfig&) = delete;
  ~TestConfig();

  // Writes the file again with one setting added or changed. A running library notices.
  void set(const std::string& key, const std::string& value);

  // Creates or replaces a file in the configuration folder. Returns its path.
  std::string writeConfigFile(const std::string& name, std::string_view contents) const;

  std::string path() const { return configDir() + "/vtx.conf"; }
  std::string configDir() const { return folder_ / "conf"; }
  std::string varDir() const { return folder_ / "var"; }

 private:
  void save() const;

  TempDir folder_;
  Settings settings_;
  std::optional<std::string> savedVariable_;
};

}  // namespace vtx::test
