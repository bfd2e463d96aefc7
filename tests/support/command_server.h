// The host's own server, as the library reaches its control channel: the channel itself, and the
// configuration extension through which the server tells the folder that the channel lies in.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "dsutil/files/file_descriptor.h"
#include "tests/support/scripted_server.h"

namespace vtx::test {

// The server's end of the channel, at s-v2kcmd in `folder`. It takes one command from each
// client, and answers only a client whose socket file is there and closed to others. A reply goes
// in pieces of 1, 2, 4... bytes, so that the client must gather it.
class CommandServer {
 public:
  explicit CommandServer(const std::string& folder);
  CommandServer(const CommandServer&) = delete;
  CommandServer& operator=(const CommandServer&) = delete;
  ~CommandServer();

  // Until one of these is called, commands are echoed.
  void answer(const std::string& command, Bytes reply);
  void answerOthers(Bytes reply);

 private:
  bool serveNext();
  Bytes replyTo(const std::string& command);

  FileDescriptor listener_;
  std::mutex mutex_;  // guards the replies
  std::map<std::string, Bytes> replies_;
  std::optional<Bytes> othersReply_;
  std::jthread thread_;
};

// The configuration extension of `server`, whose every query `value` answers.
inline constexpr uint32_t kConfigExtension = 0x1234;  // the number that the search gives
void offerConfigValue(ScriptedServer& server, const Bytes& value);

}  // namespace vtx::test
