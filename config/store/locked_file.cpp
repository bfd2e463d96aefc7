#include "config/store/locked_file.h"

#include <fcntl.h>

#include "config/store/value.h"
#include "dsutil/files/file_calls.h"

namespace vtx {
namespace {

constexpr mode_t kNewFileMode = 0644;
constexpr int kMaxOpenAttempts = 8;

}  // namespace

// An editor may replace the file while we wait for the lock on the old one.
int32_t LockedFile::open(const char* path, Access access) {
  for (int attempt = 0; attempt < kMaxOpenAttempts; ++attempt) {
    VTX_TRY(lock(path, access));
    if (isStillAt(path)) return read();
  }
  return ESTALE;
}

int32_t LockedFile::lock(const char* path, Access access) {
  const bool writing = access == Access::Write;
  const int flags = O_CLOEXEC | (writing ? O_RDWR | O_CREAT : O_RDONLY);
  file_.reset(retryOnSignal([&] { return ::open(path, flags, kNewFileMode); }));
  if (!file_) return errno;

  struct flock whole {};
  whole.l_type = writing ? F_WRLCK : F_RDLCK;
  whole.l_whence = SEEK_SET;
  if (retryOnSignal([&] { return fcntl(file_.get(), F_SETLKW, &whole); }) != 0) return errno;
  return fstat(file_.get(), &status_) == 0 ? 0 : errno;
}

bool LockedFile::isStillAt(const char* path) const {
  struct stat named {};
  return stat(path, &named) == 0 && named.st_dev == status_.st_dev &&
         named.st_ino == status_.st_ino;
}

int32_t LockedFile::read() {
  VTX_TRY(asStoreError(bytes_.allocate(status_.st_size)));
  for (size_ = 0; size_ < bytes_.size();) {
    const ssize_t count = retryOnSignal(
        [&] { return ::read(file_.get(), bytes_.data() + size_, bytes_.size() - size_); });
    if (count < 0) return errno;
    if (count == 0) break;
    size_ += count;
  }
  return 0;
}

// What lengthens the file goes first, so that a full disk shows before an old byte is touched.
int32_t LockedFile::replace(std::string_view newText) {
  const size_t overlap = std::min(size_, newText.size());
  const bool grown = writeAt(overlap, newText.substr(overlap));
  if (grown && writeAt(0, newText.substr(0, overlap)) && truncate(newText.size()) &&
      DFflush(file_.get()) == 0)
    return 0;

  const int32_t error = errno;
  if (truncate(size_) && grown) writeAt(0, text());
  return error;
}

bool LockedFile::writeAt(size_t offset, std::string_view piece) const {
  return DFseek(file_.get(), static_cast<int64_t>(offset), SEEK_SET) == 0 &&
         writeAll(file_.get(), piece);
}

bool LockedFile::truncate(size_t size) const {
  return retryOnSignal([&] { return ftruncate(file_.get(), static_cast<off_t>(size)); }) == 0;
}

}  // namespace vtx
