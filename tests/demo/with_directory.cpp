// Runs a command as a client of the sample directory, with VTX_CONF as its only environment
// variable. It fails when the command does, or when that sends a server a malformed packet.
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <iostream>

#include "tests/support/directory/sample_tree.h"

namespace vtx::test {
namespace {

bool succeeds(char** command, const TestConfig& config) {
  std::string variable = "VTX_CONF=" + config.path();
  char* environment[] = {variable.data(), nullptr};
  pid_t child = 0;
  if (const int error = posix_spawnp(&child, command[0], nullptr, nullptr, command, environment)) {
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
