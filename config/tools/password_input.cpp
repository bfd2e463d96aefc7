#include "config/tools/password_input.h"

#include <termios.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "dsutil/files/file_calls.h"
#include "dsutil/files/file_descriptor.h"
#include "dsutil/memory/buffer.h"
#include "dsutil/text/narrow_text.h"

namespace vtx {
namespace {

constexpr size_t kMostFileBytes = 512;
using FileText = SecretArray<kMostFileBytes, char>;

constexpr size_t kAnswerSize = 256;

bool takePrefix(std::string_view& text, std::string_view prefix) {
  if (!sameIgnoringCase(text.substr(0, prefix.size()), prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

std::string_view withoutNewline(std::string_view text) {
  return text.substr(0, text.size() - (text.ends_with('\n') ? 1 : 0));
}

std::optional<std::string_view> readPasswordFile(const char* path, FileText& text) {
  const FileDescriptor file{DFopen(path, "r")};
  if (!file) return std::nullopt;
  uint32_t size = 0;
  while (const int32_t count = DFread(text.data() + size, 1, size32(text) - size, file.get())) {
    if (count < 0) return std::nullopt;
    size += count;
  }
  return withoutNewline({text.data(), size});
}

// `argument` is terminated.
std::optional<std::string_view> findPassword(std::string_view argument, FileText& fileText) {
  if (takePrefix(argument, "pass:")) return argument;
  if (takePrefix(argument, "file:")) return readPasswordFile(argument.data(), fileText);
  if (!takePrefix(argument, "env:")) return argument;
  if (const char* value = std::getenv(argument.data())) return value;
  return std::nullopt;
}

// Turns a terminal's echo off for a scope, and its signal keys, which would leave it off.
class HiddenTyping {
 public:
  explicit HiddenTyping(int terminal) : terminal_(terminal) {
    if (tcgetattr(terminal_, &saved_) != 0) return;
    termios hidden = saved_;
    hidden.c_lflag &= ~(ECHO | ISIG);
    active_ = apply(hidden);
  }
  HiddenTyping(const HiddenTyping&) = delete;
  HiddenTyping& operator=(const HiddenTyping&) = delete;
  ~HiddenTyping() {
    if (active_) apply(saved_);
  }

  bool active() const { return active_; }

 private:
  bool apply(const termios& settings) const {
    return retryOnSignal([&] { return tcsetattr(terminal_, TCSADRAIN, &settings); }) == 0;
  }

  int terminal_;
  termios saved_{};
  bool active_ = false;
};

void ask(int input, FILE* output, const char* prompt, std::span<char> answer) {
  const HiddenTyping hidden{input};
  std::fputs(prompt, output);
  std::fflush(output);

  const size_t size = std::max(DFread(answer.data(), 1, size32(answer), input), 0);
  const size_t length = withoutNewline({answer.data(), size}).size();
  answer[std::min(length, answer.size() - 1)] = '\0';
  if (!hidden.active() || size == 0) return;

  // The rest of an overlong password must not reach the shell.
  if (length == answer.size()) tcflush(input, TCIFLUSH);
  std::fputc('\n', output);
  std::fflush(output);
}

}  // namespace
}  // namespace vtx

using namespace vtx;

char* GetPassword(const char* argument, char* out, uint32_t capacity) {
  if (argument == nullptr || *argument == '\0' || out == nullptr) return nullptr;
  FileText fileText;
  const std::optional<std::string_view> password = findPassword(argument, fileText);
  if (!password || password->size() >= capacity) return nullptr;
  joinText({out, capacity}, {*password});
  return out;
}

char* askForPassword(const char* prompt) {
  static std::array<char, kAnswerSize> answer;
  wipe(byteSpan(answer.data(), answer.size()));

  FILE* terminal = std::fopen("/dev/tty", "r+e");
  FILE* output = terminal != nullptr ? terminal : stdout;
  flockfile(output);
  ask(terminal != nullptr ? fileno(terminal) : STDIN_FILENO, output,
      prompt != nullptr ? prompt : "Password: ", answer);
  funlockfile(output);
  if (terminal != nullptr) std::fclose(terminal);
  return answer.data();
}
