// refaddrcost.vtx in the configuration folder, loaded into the list of fixed costs and asked for
// the cost of a few addresses.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "comm/transport/address_types.h"
#include "comm/transport/cost_file.h"
#include "config/store/store.h"
#include "dsutil/dsutil.h"
#include "tests/fuzz/checks.h"
#include "tests/fuzz/input_file.h"
#include "tests/support/test_config.h"

namespace {

using vtx::fuzz::require;

const std::string& costFile() {
  static const vtx::test::TestConfig config;
  static const std::string path = config.writeConfigFile("refaddrcost.vtx", "");
  return path;
}

// Port and address, as the connection layer holds them.
constexpr uint8_t kTcp[] = {0x02, 0x0C, 10, 1, 2, 3};
constexpr uint8_t kTcp6[] = {0x05, 0xF4, 0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

// Each line alone, in a copy of exactly its size.
void parseLines(const char* text, size_t size) {
  for (const char* line = text; line < text + size;) {
    const char* end = static_cast<const char*>(std::memchr(line, '\n', text + size - line));
    if (end == nullptr) end = text + size;
    const size_t length = static_cast<size_t>(end - line);
    const auto copy = std::make_unique<char[]>(length + 1);
    std::memcpy(copy.get(), line, length);
    copy[length] = '\0';
    char* protocol = nullptr;
    char* address = nullptr;
    int32_t port = 0;
    int32_t cost = 0;
    if (ParseACLine(copy.get(), &protocol, &address, &port, &cost) == 0) {
      require(protocol >= copy.get() && protocol <= copy.get() + length);
      require(address >= copy.get() && address <= copy.get() + length);
    }
    line = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  costFile();
  // The started library holds the configuration, which its reads then share.
  return DSUtilInit(nullptr) != 0 ? 1 : CfgInit(nullptr, 0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vtx::fuzz::writeInput(costFile(), data, size);
  SetAddrRefCost();
  AddrForCost(TRANSPORT_TCP, kTcp);
  AddrForCost(TRANSPORT_TCP6, kTcp6);
  vtx::freeAddressCosts();

  // A line holds no NUL, so the text ends at the first.
  parseLines(reinterpret_cast<const char*>(data),
             strnlen(reinterpret_cast<const char*>(data), size));
  return 0;
}
