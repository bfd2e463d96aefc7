// The reply of the host's own server, over its control channel, to the question for referrals:
// a status, a count and the addresses, which the handler packs into its caller's buffer.
//
// Input: the size of the caller's buffer (in units of 4 bytes), and then the reply.
#include <cstdint>
#include <string>
#include <vector>

#include "dclient/control/referral_handler.h"
#include "tests/fuzz/checks.h"
#include "tests/fuzz/started_library.h"
#include "tests/support/command_server.h"
#include "tests/support/temp_dir.h"

namespace vtx::test {
namespace {

// The host's server, on loopback, tells its var folder through the configuration extension.
struct Setup {
  ScriptedServer server{{}, {.record = false}};
  TempDir folder;
  StartedLibrary library{{{"v2k.server.interfaces", "127.0.0.1@" + std::to_string(server.port())}}};
  CommandServer commands{folder.path()};

  Setup() { offerConfigValue(server, Bytes{}.chars(folder.path()).u8(0)); }
};

bool within(const uint8_t* start, size_t size, const std::vector<uint8_t>& buffer) {
  return start >= buffer.data() && start + size <= buffer.data() + buffer.size();
}

}  // namespace
}  // namespace vtx::test

using namespace vtx;
using namespace vtx::test;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup& setup = fuzz::lasting<Setup>();
  if (size < 1) return 0;
  setup.commands.answerOthers(Bytes(data + 1, size - 1));
  std::vector<uint8_t> buffer(data[0] * 4U);
  uint32_t count = UINT32_MAX;
  TreeReferralHandler(static_cast<uint32_t>(buffer.size()), &count, buffer.data());

  // The records from the front, each address's bytes behind them all.
  const auto* records = reinterpret_cast<const NCADDRESS*>(buffer.data());
  const uint8_t* recordsEnd = buffer.data() + uint64_t{count} * sizeof(NCADDRESS);
  fuzz::require(count <= buffer.size() / sizeof(NCADDRESS));
  for (uint32_t i = 0; i < count; ++i) {
    const auto* bytes = static_cast<const uint8_t*>(records[i].data);
    fuzz::require(within(bytes, records[i].length, buffer) &&
                  (records[i].length == 0 || bytes >= recordsEnd));
  }
  return 0;
}
