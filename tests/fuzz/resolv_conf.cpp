// /etc/resolv.conf, from which the DNS client takes its name server and the host's domains, in
// which it then looks for a tree. The target's own file is mounted over it, which needs the
// namespace of scripts/in-namespace.
#include <array>
#include <cstdint>
#include <string_view>

#include "comm/discovery/dns/directory_servers.h"
#include "comm/discovery/dns/host_settings.h"
#include "dsutil/dsutil.h"
#include "tests/fuzz/checks.h"
#include "tests/fuzz/input_file.h"
#include "tests/support/temp_dir.h"
#include "vtx/memory.h"

namespace {

using vtx::fuzz::require;

const vtx::test::TempDir& folder() {
  static const vtx::test::TempDir folder;
  return folder;
}

const std::string& settings() {
  static const std::string path = folder().write("resolv.conf", "");
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  vtx::fuzz::replaceHostFile("/etc/resolv.conf", settings());
  return DSUtilInit(nullptr);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vtx::fuzz::writeInput(settings(), data, size);

  std::array<IAddress, 3> path{};
  path.back().flags = 0xA5A5A5A5;
  uint32_t count = UINT32_MAX;
  require(DNSGetDefaultNSAddrPath(2, path.data(), &count) == 0);
  require(count <= 1 && path[count].length == 0 && path.back().flags == 0xA5A5A5A5);
  require(count == 0 || path[0].length == vtx::kIPv4Length);

  Referral* domain = nullptr;
  if (DNSGetDefaultHostDomain(&domain) == 0 && domain != nullptr) {
    // The domain is one word of the file.
    require(SizeOfReferral(domain) <= size + 64);
  }
  DMFree(domain);

  // A tree is looked for in the host's domain. No name server answers in the namespace.
  const auto ignore = [](const NCADDRESS* /*address*/, void* /*user*/) { return int32_t{0}; };
  require(vtx::dnsDirectoryServersToCB("ACME", true, ignore, nullptr) == 0);
  return 0;
}
