// Loading and checking the file.
#include <cstdio>
#include <ctime>

#include "config/store/config_file.h"
#include "config/store/locked_file.h"
#include "config/store/store_state.h"
#include "dsutil/scope_exit.h"

uint32_t CfgLineNum = 0;

namespace vtx {
namespace {

// The coarsest step in which a file system counts time.
constexpr time_t kStampGranularitySeconds = 2;

FileStamp stampOf(const struct stat& status) {
  return {status.st_dev, status.st_ino, status.st_size, status.st_ctim.tv_sec,
          status.st_ctim.tv_nsec};
}

bool isSurelyUnchanged() {
  struct stat status {};
  return theStore.loaded && theStore.loaded->settled && stat(theStore.path.data(), &status) == 0 &&
         stampOf(status) == theStore.loaded->stamp;
}

// Hands the key and value of a line that has both to `use`, and returns its result.
template <class Use>
int32_t judgeLine(std::string_view line, Use use) {
  ++CfgLineNum;
  if (isOverlong(line) || isComment(line)) return 0;
  const LineFields fields{line};
  if (fields.isIndentedComment()) return CFG_INDENTED_COMMENT;
  if (!fields.isComplete()) return DSMakeError(OVP_ERR_INVALID_PARAMETER);
  return use(trimmed(fields.key), trimmed(fields.value));
}

int32_t loadText(KeyTree& tree, std::string_view text) {
  const ScopeExit resetCounter{[] { CfgLineNum = 0; }};
  const auto accept = [&](std::string_view key, std::string_view value) {
    KeyPath path;
    VTX_TRY(path.parse(key));
    return tree.acceptLine(path, value);
  };
  int32_t verdict = 0;
  tree.beginPass();
  while (!text.empty()) {
    verdict = judgeLine(takeLine(text), accept);
    if (verdict == OVP_ERR_NO_MEMORY) return verdict;
  }
  tree.forgetLostLines();
  return verdict;
}

int32_t checkText(std::string_view text) {
  const ScopeExit resetCounter{[] { CfgLineNum = 0; }};
  Vector<std::string_view> seen;
  const auto refuseRepeats = [&](std::string_view key, std::string_view /*value*/) {
    if (std::find(seen.begin(), seen.end(), key) == seen.end()) return asStoreError(seen.push(key));
    std::fprintf(stderr, "Multiple values for %.*s found in configuration file.\n",
                 static_cast<int>(key.size()), key.data());
    return DSMakeError(OVP_ERR_ALREADY_EXISTS);
  };
  while (!text.empty()) VTX_TRY(judgeLine(takeLine(text), refuseRepeats));
  return 0;
}

}  // namespace

int32_t refreshFromFile() {
  return CfgLoadFile(false) == OVP_ERR_NO_MEMORY ? OVP_ERR_NO_MEMORY : 0;
}

}  // namespace vtx

using namespace vtx;

int32_t CfgLoadFile(int32_t forced) {
  const Lock lock{theStore.lock};
  VTX_TRY(checkStarted());
  if (!forced && isSurelyUnchanged()) return CFG_LOAD_SKIPPED;

  const time_t now = std::time(nullptr);
  LockedFile file;
  VTX_TRY(file.open(theStore.path.data(), LockedFile::Access::Read));
  const LoadedFile found{.stamp = stampOf(file.status()),
                         .settled = now - file.status().st_ctime > kStampGranularitySeconds,
                         .textHash = std::hash<std::string_view>{}(file.text())};
  const std::optional<LoadedFile> last = std::exchange(theStore.loaded, found);
  if (!forced && last && last->stamp == found.stamp && last->textHash == found.textHash)
    return CFG_LOAD_SKIPPED;

  const int32_t verdict = loadText(*theStore.tree, file.text());
  if (verdict == OVP_ERR_NO_MEMORY) theStore.loaded.reset();
  return verdict;
}

int32_t ReadCfgFileFromDisk() {
  CfgLoadFile(true);
  return 0;
}

int32_t ParseCfgFile() {
  const Lock lock{theStore.lock};
  LockedFile file;
  VTX_TRY(file.open(theStore.path.data(), LockedFile::Access::Read));
  return checkText(file.text());
}
