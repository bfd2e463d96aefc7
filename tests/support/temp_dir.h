#pragma once

#include <string>
#include <string_view>

namespace vtx::test {

// A fresh folder that is removed, with all it holds, at the end of the scope.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const;

  // Creates or replaces a file, and the folders above it. Returns its path.
  std::string write(std::string_view name, std::string_view contents) const;

 private:
  std::string path_;
};

// Empty when the file cannot be read.
std::string readFile(const std::string& path);

}  // namespace vtx::test
