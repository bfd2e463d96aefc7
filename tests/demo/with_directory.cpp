// Runs a command as a client of the sample directory. The command gets the caller's environment,
// with what points the library at the directory set over it: VTX_CONF names its vtx.conf,
// VTX_USESLP keeps SLP out of it, and CONTAINER_MODE, which would move the control channel, is
// taken out. It fails when the command does, or when that sends a server a malformed packet.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/directory/sample_tree.h"

namespace vtx::test {
namespace {

class ChildEnvironment {
 public:
  explicit ChildEnvironment(const TestConfig& config)
      : settings_{"VTX_CONF=" + config.path(), "VTX_USESLP=0"} {
    for (char** variable = environ; *variable != nullptr; ++variable) {
      if (!isReplaced(*variable)) variables_.push_back(*variable);
    }
    for (std::string& setting : settings_) variables_.push_back(setting.data());
    variables_.push_back(nullptr);
  }

  char** get() { return variables_.data(); }

 private:
  static bool isReplaced(std::string_view variable) {
    const std::string_view name = variable.substr(0, variable.find('='));
    return name == "VTX_CONF" || name == "VTX_USESLP" || name == "CONTAINER_MODE";
  }

  std::vector<std::string> settings_;
  std::vector<char*> variables_;
};

bool succeeds(char** command, const TestConfig& config) {
  ChildEnvironment environment{config};
  pid_t child = 0;
  if (const int error =
          posix_spawnp(&child, command[0], nullptr, nullptr, command, environment.get())) {
    std::cerr << command[0] << ": " << std::strerror(error) << '\n';
    return false;
  }
  int status = 0;
  return waitpid(child, &status, 0) == child && status == 0;
}

bool serve(char** command) {
  SampleTree directory;
  TestConfig config;
  directory.configure(config);
  config.writeConfigFile("hosts.vtx", "");

  for (const DirectoryServer& server : directory.servers())
    std::cout << narrow(fullName(server.self())) << " listens on port " << server.port() << '\n';
  std::cout << std::endl;

  bool passed = succeeds(command, config);
  for (const DirectoryServer& server : directory.servers()) {
    for (const std::string& violation : server.violations()) {
      std::cerr << narrow(server.self().rdn) << " complains: " << violation << '\n';
      passed = false;
    }
  }
  return passed;
}

}  // namespace
}  // namespace vtx::test

int main(int count, char** arguments) {
  if (count < 2) {
    std::cerr << "usage: with_directory COMMAND [ARGUMENT...]\n";
    return EXIT_FAILURE;
  }
  return vtx::test::serve(arguments + 1) ? EXIT_SUCCESS : EXIT_FAILURE;
}
