#include "tests/support/command_server.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace vtx::test {
namespace {

constexpr size_t kLongestCommand = 100;

}  // namespace

CommandServer::CommandServer(const std::string& folder)
    : listener_(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_un address{.sun_family = AF_UNIX};
  (folder + "/s-v2kcmd").copy(address.sun_path, sizeof address.sun_path - 1);
  if (bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_.get(), SOMAXCONN) != 0) {
    throw std::runtime_error{"the command server cannot listen in " + folder};
  }
  thread_ = std::jthread{[this] {
    while (serveNext()) {
    }
  }};
}

CommandServer::~CommandServer() { shutdown(listener_.get(), SHUT_RDWR); }

void CommandServer::answer(const std::string& command, Bytes reply) {
  const std::lock_guard lock{mutex_};
  replies_[command] = std::move(reply);
}

void CommandServer::answerOthers(Bytes reply) {
  const std::lock_guard lock{mutex_};
  othersReply_ = std::move(reply);
}

bool CommandServer::serveNext() {
  sockaddr_un peer{};
  socklen_t length = sizeof peer;
  const FileDescriptor client{
      accept4(listener_.get(), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC)};
  if (!client) return false;
  char command[kLongestCommand];
  const ssize_t size = read(client.get(), command, sizeof command);
  struct stat status {};
  if (size <= 0 || stat(peer.sun_path, &status) != 0 || status.st_mode != (S_IFSOCK | S_IRWXU))
    return true;
  const Bytes reply = replyTo({command, command + size});
  for (size_t sent = 0, piece = 1; sent < reply.size(); sent += piece, piece *= 2) {
    piece = std::min(piece, reply.size() - sent);
    send(client.get(), &reply[sent], piece, MSG_NOSIGNAL);
  }
  return true;
}

Bytes CommandServer::replyTo(const std::string& command) {
  const std::lock_guard lock{mutex_};
  if (const auto own = replies_.find(command); own != replies_.end()) return own->second;
  return othersReply_.value_or(Bytes{}.chars(command));
}

void offerConfigValue(ScriptedServer& server, const Bytes& value) {
  server.otherwiseRaw(kWrqFindExtension, [](WrqConnection&, const WrqRequest& request) {
    if (request.payload.slice(4) != Bytes{}.chars("CONFIG_INFO"))
      throw std::runtime_error{"a search for another extension"};
    return WrqReply{Bytes{}.u32(kConfigExtension).fill(76)};
  });
  server.otherwiseRaw(kWrqCallExtension, [value](auto&&...) {
    return WrqReply{Bytes{}.u32(1).u16(value.size()).u32(value.size()).raw(value)};
  });
}

}  // namespace vtx::test
