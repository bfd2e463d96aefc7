#include "tests/support/test_config.h"

#include <cstdlib>
#include <filesystem>

#include "vtx/config.h"

namespace vtx::test {
namespace {

constexpr char kVariable[] = "VTX_CONF";

// The library keeps to the file that it chose first, and GetParam keeps it open for good.
void forgetEarlierFile() {
  while (EndConfig() == 1) {
  }
  SetConfigFile("");
}

}  // namespace

TestConfig::TestConfig(Settings settings) : settings_(std::move(settings)) {
  settings_.insert({{"v2k.server.configdir", configDir()},
                    {"v2k.server.vardir", varDir()},
                    {"v2k.server.interfaces", "127.0.0.1"}});
  std::filesystem::create_directory(varDir());
  save();
  if (const char* saved = std::getenv(kVariable)) savedVariable_ = saved;
  setenv(kVariable, path().c_str(), 1);
  forgetEarlierFile();
}

TestConfig::~TestConfig() {
  forgetEarlierFile();
  savedVariable_ ? setenv(kVariable, savedVariable_->c_str(), 1) : unsetenv(kVariable);
}

void TestConfig::set(const std::string& key, const std::string& value) {
  settings_[key] = value;
  save();
}

std::string TestConfig::writeConfigFile(const std::string& name, std::string_view contents) const {
  return folder_.write("conf/" + name, contents);
}

// By renaming, so that the library never sees half a file.
void TestConfig::save() const {
  std::string text;
  for (const auto& [key, value] : settings_) text.append(key).append("=").append(value) += '\n';
  std::filesystem::rename(writeConfigFile("vtx.conf.new", text), path());
}

}  // namespace vtx::test
