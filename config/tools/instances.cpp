#include "config/tools/instances.h"

#include <charconv>
#include <climits>
#include <clocale>
#include <cstdlib>

#include "config/tools/messages.h"
#include "dsutil/files/line_reader.h"
#include "dsutil/memory/vector.h"
#include "dsutil/scope_exit.h"
#include "dsutil/text/local_code_set.h"
#include "dsutil/text/narrow_text.h"
#include "dsutil/text/transcode.h"

namespace vtx {
namespace {

using LineText = std::array<char, PATH_MAX>;
using Instances = Vector<Owned<char[]>>;

constexpr size_t kMaxTreeNameLength = 32;
constexpr size_t kMaxAnswerLength = 3;
constexpr size_t kQuit = 0;

// `utf8` is terminated. It is taken as it stands when it has no local form.
void toLocal(LineText& local, std::string_view utf8) {
  if (utfs2locs(local.data(), utf8.data(), size32(local)) <= 0) joinText(local, {utf8});
}

void printServerName(LineReader& configuration) {
  LineText server{};
  LineText context{};
  std::array<char, kMaxTreeNameLength + 1> tree{};
  while (const auto line = configuration.next()) {
    if (!contains(line->text, "=")) continue;
    std::string_view value = line->text;
    const std::string_view key = takeField(value, "=");
    if (sameIgnoringCase(key, "v2k.base.tree-name")) joinText(tree, {value});
    if (sameIgnoringCase(key, "v2k.vtx.server-context")) toLocal(context, value);
    if (sameIgnoringCase(key, "v2k.vtx.server-name")) toLocal(server, value);
  }
  std::printf(" %s.%s.%s\n", server.data(), context.data(), tree.data());
}

int32_t listInstances(LineReader& list, Instances& instances) {
  v2k_i18n_init();
  const ScopeExit stopCodePages{v2k_i18n_exit};
  std::setlocale(LC_ALL, "");
  while (const auto line = list.next()) {
    LineText storage;
    LineReader configuration{line->text.data(), storage};
    if (line->tooLong || !configuration.isOpen()) continue;

    VTX_TRY(instances.push(copyText(line->text)));
    VTX_TRY(allocated(instances.back()));
    std::printf(translated("\n[%d] Instance at %s: "), static_cast<int>(instances.size()),
                instances.back().get());
    printServerName(configuration);
  }
  return 0;
}

// A number from 1 to `count`, or kQuit; nothing for an answer that is neither.
std::optional<size_t> readAnswer(size_t count) {
  std::array<char, kMaxAnswerLength + 1> typed;
  size_t length = 0;
  for (int character = std::getchar(); character != '\n' && character != '\0';
       character = std::getchar()) {
    if (character == EOF) return kQuit;
    if (length < typed.size()) typed[length++] = static_cast<char>(character);
  }
  if (sameIgnoringCase({typed.data(), length}, "q")) return kQuit;

  size_t number = 0;
  const char* end = typed.data() + length;
  const bool allDigits = std::from_chars(typed.data(), end, number).ptr == end;
  if (!allDigits || length > kMaxAnswerLength || number < 1 || number > count) return std::nullopt;
  return number;
}

size_t askForInstance(size_t count) {
  if (getpgrp() != tcgetpgrp(STDOUT_FILENO)) {
    std::fputs(translated("Provide proper Configuration file as command line argument when run in "
                          "background.\n"),
               stderr);
    std::exit(EXIT_FAILURE);
  }
  while (true) {
    std::printf(
        translated("Select the instance you want to operate on: [ 1 - %d ] or 'q' to quit: "),
        static_cast<int>(count));
    std::fflush(stdout);
    if (const std::optional<size_t> answer = readAnswer(count)) return *answer;
  }
}

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t list_and_select_config(char* chosen, const char* listFile) {
  if (chosen == nullptr || listFile == nullptr) return -1;
  LineText storage;
  LineReader list{listFile, storage};
  Instances instances;
  if (!list.isOpen() || listInstances(list, instances) != 0 || instances.empty()) return -1;

  const size_t number = instances.size() == 1 ? 1 : askForInstance(instances.size());
  if (number == kQuit) return 0;
  joinText({chosen, PATH_MAX}, {instances[number - 1].get()});
  return static_cast<int32_t>(instances.size());
}
