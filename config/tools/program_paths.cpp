#include "config/tools/program_paths.h"

#include <sys/stat.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <optional>

#include "config/installation.h"
#include "dsutil/memory/owned.h"
#include "dsutil/text/narrow_text.h"

namespace vtx {
namespace {

using Path = std::array<char, PATH_MAX>;

std::string_view withoutFinalSlashes(std::string_view path) {
  return path.substr(0, path.find_last_not_of('/') + 1);
}

// Empty when there is nothing but the root above.
std::string_view above(std::string_view path) {
  path = withoutFinalSlashes(path);
  return withoutFinalSlashes(path.substr(0, path.rfind('/') + 1));
}

std::optional<std::string_view> folderOf(std::string_view path) {
  if (path.empty()) return ".";
  if (!above(path).empty()) return above(path);
  if (path.starts_with('/')) return "/";
  return std::nullopt;
}

std::optional<std::string_view> searchPath(std::string_view name) {
  for (std::string_view folders = textOrEmpty(std::getenv("PATH")); !folders.empty();) {
    const std::string_view folder = takeField(folders, ":");
    Path file;
    struct stat status {};
    if (!folder.empty() && joinText(file, {folder, "/", name}) && stat(file.data(), &status) == 0)
      return folder;
  }
  return std::nullopt;
}

void setFolder(char* output, std::initializer_list<std::string_view> pieces) {
  if (output == nullptr) return;
  joinText({output, PATH_MAX}, pieces);
  RemoveXtraSlashes(output);
}

}  // namespace
}  // namespace vtx

using namespace vtx;

void compute_paths(const char* program, char* libraryFolder, char* programFolder,
                   char* configFolder) {
  if (program == nullptr) return setFolder(configFolder, {kStandardConfigFolder});

  Path resolved;
  if (realpath(program, resolved.data()) == nullptr) joinText(resolved, {program});
  std::optional<std::string_view> folder = folderOf(resolved.data());
  if (!folder) folder = searchPath(resolved.data());

  const std::string_view product = above(folder.value_or(""));
  const std::string_view maker = above(product);
  const std::string_view opt = above(maker);
  setFolder(programFolder, {folder.value_or("")});
  setFolder(libraryFolder, {product, folder ? "/lib64" : ""});
  setFolder(configFolder, {above(opt), kStandardConfigFolder});
}

char* find_dirname(const char* path) {
  static char root[] = "/";
  static char current[] = ".";
  const std::optional<std::string_view> folder = path != nullptr ? folderOf(path) : std::nullopt;
  if (!folder) return nullptr;
  if (*folder == root) return root;
  return *folder == current ? current : copyText(*folder).release();
}

char* get_path(const char* name) {
  const std::optional<std::string_view> folder = name != nullptr ? searchPath(name) : std::nullopt;
  return folder ? copyText(*folder).release() : nullptr;
}

char* RemoveXtraSlashes(char* path) {
  if (path == nullptr) return nullptr;
  char* end = std::unique(path, path + std::strlen(path),
                          [](char first, char second) { return first == '/' && second == '/'; });
  if (end - path > 1 && end[-1] == '/') --end;
  path[std::min<ptrdiff_t>(end - path, PATH_MAX - 1)] = '\0';
  return path;
}
