// The files that a target fills with each input.
#pragma once

#include <sys/mount.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/environment.h"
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

// Shows the target's own file in place of one of the host's, or ends the process, which then needs
// the namespace of scripts/in-namespace.
inline void replaceHostFile(const std::string& hostPath, const std::string& ownPath) {
  if (!test::mountOver(hostPath, ownPath)) {
    std::fputs("needs user, mount and network namespaces: run it through scripts/in-namespace\n",
               stderr);
    std::exit(1);
  }
}

// A private folder. In the namespace of scripts/in-namespace it holds a file system in memory that
// only this process sees, so that writes wait for no disk.
class InputFolder {
 public:
  InputFolder() {
    mounted_ =
        test::inNamespace() && mount("tmpfs", folder_.path().c_str(), "tmpfs", 0, nullptr) == 0;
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
