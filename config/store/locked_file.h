// The configuration file as other processes share it: under a whole-file fcntl lock, and changed in
// place, because a file put there by renaming would not be the one that the others have locked.
#pragma once

#include <sys/stat.h>

#include <string_view>

#include "dsutil/files/file_descriptor.h"
#include "dsutil/memory/buffer.h"

namespace vtx {

// Results are 0, an errno value or OVP_ERR_NO_MEMORY.
class LockedFile {
 public:
  enum class Access { Read, Write };

  // Waits for the lock and reads the whole file. To be written, a missing file is created.
  [[nodiscard]] int32_t open(const char* path, Access access);

  // Both as they were when the lock was granted.
  const struct stat& status() const { return status_; }
  std::string_view text() const { return {reinterpret_cast<const char*>(bytes_.data()), size_}; }

  // On failure the file keeps its old text.
  [[nodiscard]] int32_t replace(std::string_view newText);

 private:
  int32_t lock(const char* path, Access access);
  bool isStillAt(const char* path) const;
  int32_t read();
  bool writeAt(size_t offset, std::string_view piece) const;
  bool truncate(size_t size) const;

  FileDescriptor file_;
  struct stat status_ {};
  Secret bytes_;  // the file may hold a password
  size_t size_ = 0;
};

}  // namespace vtx
