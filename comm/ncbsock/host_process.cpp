#include "comm/ncbsock/host_process.h"

#include <fcntl.h>

#include <array>
#include <atomic>
#include <climits>
#include <string_view>

#include "dsutil/files/file_descriptor.h"

namespace vtx {
namespace {

constexpr const char* kReleaseFile = "//etc//zelvor-release";
constexpr size_t kReleaseLineLength = 255;
constexpr std::string_view kTlsOptOut = "Disable Dclient RUTEL";

constinit std::atomic<bool> insideDaemon = false;
constinit std::atomic<bool> insideNode = false;
constinit std::atomic<bool> tlsTurnedOff = false;

// What a system call put into `buffer`; empty when it failed.
std::string_view filled(const char* buffer, ssize_t length) {
  return {buffer, length > 0 ? static_cast<size_t>(length) : 0};
}

}  // namespace
}  // namespace vtx

using namespace vtx;

void DclientDecideIfProcessIsVtxd() {
  std::array<char, PATH_MAX> buffer;
  const std::string_view path =
      filled(buffer.data(), readlink("/proc/self/exe", buffer.data(), buffer.size()));
  const std::string_view name = path.substr(path.rfind('/') + 1);
  insideDaemon = name.starts_with("vtxd");
  insideNode = name.starts_with("node");
}

bool WeAreInsideVtxd() { return insideDaemon; }
bool WeAreInsideNode() { return insideNode; }

void DclientDecideIfThisIsRKTServer() {
  const FileDescriptor file{open(kReleaseFile, O_RDONLY | O_CLOEXEC)};
  std::array<char, kReleaseLineLength> buffer;
  const auto readStart = [&] { return read(file.get(), buffer.data(), buffer.size()); };
  const std::string_view start = filled(buffer.data(), file ? retryOnSignal(readStart) : 0);
  tlsTurnedOff = start.substr(0, start.find('\n')).find(kTlsOptOut) != std::string_view::npos;
}

bool DclientWeAreOnAnRKTServer() { return tlsTurnedOff; }
