// The reply of the host's own server, over its control channel, to the question for referrals:
// a status, a count and the addresses, which the handler packs into its caller's buffer.
//
// Input: the size of the caller's buffer (in units of 4 bytes), and then the reply.
#include <sys/socket.h>
#include <sys/un.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dclient/control/referral_handler.h"
#include "dsutil/files/file_descriptor.h"
#include "tests/fuzz/checks.h"
#include "tests/fuzz/started_library.h"
#include "tests/support/temp_dir.h"

namespace vtx::test {
namespace {

constexpr uint8_t kFindExtension = 36;
constexpr uint8_t kCallExtension = 37;
constexpr uint32_t kConfigInfo = 0x1234;

// The server's end of the channel: it answers every command with the reply of the moment.
class CommandServer {
 public:
  explicit CommandServer(const std::string& folder) {
    sockaddr_un address{.sun_family = AF_UNIX};
    (folder + "/s-v2kcmd").copy(address.sun_path, sizeof address.sun_path - 1);
    if (bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_.get(), SOMAXCONN) != 0) {
      __builtin_trap();
    }
    thread_ = std::thread{[this] {
      while (serveNext()) {
      }
    }};
  }

  void answer(Bytes reply) {
    const std::lock_guard lock{mutex_};
    reply_ = std::move(reply);
  }

 private:
  bool serveNext() {
    const FileDescriptor client{accept(listener_.get(), nullptr, nullptr)};
    if (!client) return false;
    char command[100];
    if (read(client.get(), command, sizeof command) <= 0) return true;
    const std::lock_guard lock{mutex_};
    send(client.get(), reply_.data(), reply_.size(), MSG_NOSIGNAL);
    return true;
  }

  FileDescriptor listener_{socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  std::mutex mutex_;
  Bytes reply_;
  std::thread thread_;
};

// The host's server, on loopback, tells its var folder through the configuration extension.
struct Setup {
  ScriptedServer server{{}, {.record = false}};
  TempDir folder;
  StartedLibrary library{{{"v2k.server.interfaces", "127.0.0.1@" + std::to_string(server.port())}}};
  CommandServer commands{folder.path()};

  Setup() {
    server.otherwiseRaw(kFindExtension,
                        [](auto&&...) { return WrqReply{Bytes{}.u32(kConfigInfo).fill(76)}; });
    const Bytes value = Bytes{}.chars(folder.path()).u8(0);
    server.otherwiseRaw(kCallExtension, [value](auto&&...) {
      return WrqReply{Bytes{}.u32(1).u16(value.size()).u32(value.size()).raw(value)};
    });
  }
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
  setup.commands.answer(Bytes(data + 1, size - 1));
  std::vector<uint8_t> buffer(data[0] * 4U);
  uint32_t count = UINT32_MAX;
  TreeReferralHandler(static_cast<uint32_t>(buffer.size()), &count, buffer.data());

  // The records from the front, each address's bytes behind them all.
  const auto* records = reinterpret_cast<const NCADDRESS*>(buffer.data());
  const uint8_t* recordsEnd = buffer.data() + uint64_t{count} * sizeof(NCADDRESS);
  if (count > buffer.size() / sizeof(NCADDRESS)) __builtin_trap();
  for (uint32_t i = 0; i < count; ++i) {
    const auto* bytes = static_cast<const uint8_t*>(records[i].data);
    if (!within(bytes, records[i].length, buffer) || (records[i].length > 0 && bytes < recordsEnd))
      __builtin_trap();
  }
  return 0;
}
