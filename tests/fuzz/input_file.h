// The files that a target fills with each input.
#pragma once

#include <sys/mount.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/temp_dir.h"

namespace vtx::fuzz {

// In place, so that a file mounted over another shows the new bytes too.
inline void writeInput(const std::string& path, const uint8_t* data, size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || (size > 0 && std::fwrite(data, 1, size, file) != size) ||
      std::fclose(file) != 0) {
    std::perror(path.c_str());
    std::abort();
  }
}

// A private folder. In the namespace of scripts/in-namespace it holds a file system in memory that
// only this process sees, so that writes wait for no disk.
class InputFolder {
 public:
  InputFolder() {
    mounted_ = std::getenv("VTX_IN_NAMESPACE") != nullptr &&
               mount("tmpfs", folder_.path().c_str(), "tmpfs", 0, nullptr) == 0;
  }
  InputFolder(const InputFolder&) = delete;
  InputFolder& operator=(const InputFolder&) = delete;
  ~InputFolder() {
    if (mounted_) umount(folder_.path().c_str());
  }

  // Creates an empty file. Returns its path.
  std::string file(std::string_view name) const { return folder_.write(name, ""); }

 private:
  test::TempDir folder_;
  bool mounted_ = false;
};

}  // namespace vtx::fuzz
