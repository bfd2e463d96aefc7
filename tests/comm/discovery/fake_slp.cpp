#include "tests/comm/discovery/fake_slp.h"

#include <dlfcn.h>

#include <stdexcept>

namespace vtx::test {

FakeSlp::FakeSlp(Build build) {
  const std::string folder = build == Build::Complete ? "/complete" : "/incomplete";
  void* library = dlopen((VTX_FAKE_SLP + folder + "/libslp.so.1").c_str(), RTLD_NOW);
  if (library == nullptr) throw std::runtime_error{dlerror()};
  network_ = static_cast<SlpNetwork**>(dlsym(library, "slpNetwork"));
  *network_ = this;
}

FakeSlp::~FakeSlp() { *network_ = nullptr; }

void FakeSlp::addServer(const std::string& name, const std::string& addresses,
                        const std::string& type) {
  services["service:" + type + ":///" + name] =
      "(svcname-ws=" + name + "),(svcaddr-ws=" + addresses + "),(host-ws=0)";
}

std::string slpTcp(uint8_t host) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  return std::string{"2-1-6-0a0000"} + kDigits[host / 16] + kDigits[host % 16] +
         "020c000000000000000000";
}

}  // namespace vtx::test
