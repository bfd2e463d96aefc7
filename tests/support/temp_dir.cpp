#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace vtx::test {

namespace fs = std::filesystem;

TempDir::TempDir() : path_(fs::temp_directory_path() / "vtx-XXXXXX") {
  if (mkdtemp(path_.data()) == nullptr) throw std::runtime_error{"cannot create " + path_};
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string TempDir::operator/(std::string_view name) const { return fs::path{path_} / name; }

std::string TempDir::write(std::string_view name, std::string_view contents) const {
  std::string file = *this / name;
  fs::create_directories(fs::path{file}.parent_path());
  std::ofstream{file, std::ios::binary} << contents;
  return file;
}

std::string readFile(const std::string& path) {
  std::ifstream file{path, std::ios::binary};
  return {std::istreambuf_iterator<char>{file}, {}};
}

}  // namespace vtx::test
