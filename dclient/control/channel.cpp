#include "dclient/control/channel.h"

#include <sys/stat.h>
#include <sys/un.h>

#include <array>
#include <climits>
#include <cstdlib>

#include "comm/ncbsock/plain_io.h"
#include "config/parameters.h"
#include "config/store/value.h"
#include "dclient/control/server_parameters.h"
#include "dsutil/files/file_descriptor.h"
#include "dsutil/output.h"
#include "dsutil/sync/lock.h"
#include "dsutil/text/narrow_text.h"

namespace vtx {
namespace {

constexpr char kContainerVarFolder[] = "/var/opt/zelvor_docker/Velmora/data";
constexpr char kServerSocketName[] = "s-v2kcmd";
constexpr uint32_t kMsPerSecond = 1000;

using FolderText = std::array<char, PATH_MAX>;

// Guards the client's socket file, which all threads of the process share and by which the server
// may judge who is calling. No lock is taken under it.
constinit Mutex clientPathLock;

class SocketPath {
 public:
  [[nodiscard]] bool set(std::string_view folder, std::string_view name) {
    return joinText(address_.sun_path, {folder, "/", name});
  }

  const sockaddr* address() const { return reinterpret_cast<const sockaddr*>(&address_); }
  socklen_t length() const {
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + std::strlen(address_.sun_path) +
                                  1);
  }

  // The folder's name may have come from the network, so nothing but a socket is ever removed.
  void remove() const {
    struct stat status {};
    if (lstat(address_.sun_path, &status) == 0 && S_ISSOCK(status.st_mode))
      unlink(address_.sun_path);
  }

 private:
  sockaddr_un address_{.sun_family = AF_UNIX};
};

int32_t findVarFolder(const char* host, FolderText& folder) {
  if (host != nullptr && *host != '\0')
    return GetServerParam(host, SERVER_PARAM_VAR_FOLDER, folder.data(), size32(folder));
  const bool found = std::getenv("CONTAINER_MODE") != nullptr
                         ? joinText(folder, {kContainerVarFolder})
                         : param::kVarDir.read(folder);
  return found ? 0 : kChannelFailed;
}

// Waits while the server's queue is full. Returns an errno value.
int connectInTime(int socket, const SocketPath& server) {
  const Deadline deadline = defaultIoDeadline();
  for (;;) {
    const timeval limit{.tv_sec = static_cast<time_t>(deadline.remainingMs() / kMsPerSecond + 1)};
    setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (connect(socket, server.address(), server.length()) == 0) return 0;
    if (errno != EINTR || deadline.passed()) return errno;
  }
}

// Under clientPathLock. Gives the socket or a negative error.
int32_t UnixChannelConnect(const SocketPath& server, const SocketPath& client) {
  FileDescriptor channel{socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  client.remove();
  // The file takes its mode from the socket. A chmod by name could be led elsewhere.
  const bool bound = channel && fchmod(channel.get(), S_IRWXU) == 0 &&
                     bind(channel.get(), client.address(), client.length()) == 0;
  const int error = bound ? connectInTime(channel.get(), server) : errno;
  if (error == 0) return channel.release();
  client.remove();
  return -error;
}

int32_t openChannel(const FolderText& folder) {
  SocketPath server;
  SocketPath client;
  NumberText digits;
  if (!server.set(folder.data(), kServerSocketName) ||
      !client.set(folder.data(), decimalText(getpid(), digits))) {
    return kChannelFailed;
  }
  return UnixChannelConnect(server, client);
}

// Sends the command, and receives until the other side closes or the buffer is full.
Transfer converse(int channel, std::string_view command, ByteSpan reply) {
  const Deadline deadline = defaultIoDeadline();
  const std::array commandPiece{piece(byteView(command.data(), command.size()))};
  Transfer total{.error = plainSend(channel, messageOf(commandPiece), 0, deadline).error};
  while (total.error == 0 && total.bytes < reply.size()) {
    const std::array rest{piece(reply.subspan(total.bytes))};
    msghdr message = messageOf(rest);
    const Transfer step = plainReceive(channel, message, 0, SIZE_MAX, deadline);
    total = {total.bytes + step.bytes, step.error};
    if (step.bytes == 0) break;
  }
  return total;
}

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t v2k_channel_open() { return channel_open_with_host(nullptr); }

int32_t channel_open_with_host(const char* host) {
  FolderText folder;
  // An errno value must not pass for a socket.
  if (const int32_t error = findVarFolder(host, folder)) return error < 0 ? error : -error;
  const Lock lock{clientPathLock};
  return openChannel(folder);
}

int32_t v2k_channel_close(int32_t socket) { return close(socket); }

int32_t v2k_send_command(const char* command, char* reply, uint32_t size, uint32_t* replyLength) {
  return send_command_to_host(command, reply, size, replyLength, nullptr);
}

int32_t send_command_to_host(const char* command, char* reply, uint32_t size, uint32_t* replyLength,
                             const char* host) {
  setIfWanted(replyLength, 0);
  if (command == nullptr || reply == nullptr || size == 0) return kChannelFailed;
  *reply = '\0';
  FolderText folder;
  VTX_TRY(findVarFolder(host, folder));

  const Lock lock{clientPathLock};
  const FileDescriptor channel{openChannel(folder)};
  if (!channel) return kChannelFailed;
  const Transfer received = converse(channel.get(), command, byteSpan(reply, size - 1));
  reply[received.bytes] = '\0';
  setIfWanted(replyLength, static_cast<uint32_t>(received.bytes));
  return received.error == 0 ? 0 : kChannelFailed;
}
