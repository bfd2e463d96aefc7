#include "dclient/auth/var_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "config/host/error_mapping.h"
#include "config/parameters.h"
#include "dsutil/error_log.h"
#include "dsutil/files/file_calls.h"
#include "dsutil/files/file_descriptor.h"
#include "dsutil/text/narrow_text.h"

namespace vtx {
namespace {

constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;

int32_t writeFailure(int errorNumber) {
  err_warn("Could not store the key in the config file err = %d", errorNumber);
  return ErrnoToDSError(errorNumber);
}

int32_t readFailure(int errorNumber) {
  err_warn("Could not read the key from config file %d", errorNumber);
  return ErrnoToDSError(errorNumber);
}

int32_t findVarFile(const char* name, std::span<char> path) {
  if (name == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  if (!param::kVarDir.read(path)) return DSMakeError(ERR_SYSTEM_FAILURE);
  return joinText(path, {path.data(), "/", name}) ? 0 : ErrnoToDSError(ENAMETOOLONG);
}

int32_t readAll(int file, ByteSpan room) {
  while (!room.empty()) {
    const ssize_t count = retryOnSignal([&] { return read(file, room.data(), room.size()); });
    if (count <= 0) return readFailure(count < 0 ? errno : EIO);
    room = room.subspan(count);
  }
  return 0;
}

}  // namespace

int32_t readVarFile(const char* name, Secret& contents) {
  contents.reset();
  std::array<char, PATH_MAX> path;
  VTX_TRY(findVarFile(name, path));
  // Opening a pipe must not wait for a writer.
  const FileDescriptor file{open(path.data(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (!file) return errno == ENOENT ? 0 : readFailure(errno);

  struct stat status {};
  if (fstat(file.get(), &status) != 0) return readFailure(errno);
  if (S_ISDIR(status.st_mode)) return readFailure(EISDIR);
  VTX_TRY(contents.allocate(status.st_size));
  return readAll(file.get(), contents);
}

StagedVarFile::~StagedVarFile() {
  if (staged_) unlink(stagedPath_.data());
}

int32_t StagedVarFile::write(const char* name, ByteView contents) {
  VTX_TRY(findVarFile(name, path_));
  if (!joinText(stagedPath_, {path_.data(), ".XXXXXX"})) return writeFailure(ENAMETOOLONG);
  const FileDescriptor file{mkostemp(stagedPath_.data(), O_CLOEXEC)};
  staged_ = static_cast<bool>(file);

  const std::string_view bytes{reinterpret_cast<const char*>(contents.data()), contents.size()};
  const bool written = file && fchmod(file.get(), kOwnerOnly) == 0 && writeAll(file.get(), bytes) &&
                       DFflush(file.get()) == 0;
  return written ? 0 : writeFailure(errno);
}

int32_t StagedVarFile::commit() {
  if (std::rename(stagedPath_.data(), path_.data()) != 0) return writeFailure(errno);
  staged_ = false;
  return 0;
}

void StagedVarFile::keep() {
  staged_ = false;
  err_warn("The new contents of %s are in %s", path_.data(), stagedPath_.data());
}

}  // namespace vtx

using namespace vtx;

int32_t ReadVarFile(const char* name, uint32_t* length, void** data) {
  *length = 0;
  *data = nullptr;
  Secret contents;
  VTX_TRY(readVarFile(name, contents));
  if (contents.data() == nullptr) return 0;

  // NOLINTNEXTLINE(cppcoreguidelines-no-malloc): the caller frees it with free().
  *data = std::calloc(size_t{contents.size()} + 1, 1);
  VTX_TRY(allocated(*data));
  copyBytes(*data, contents);
  *length = contents.size();
  return 0;
}

int32_t WriteVarFile(const char* name, uint32_t length, const void* data) {
  StagedVarFile file;
  VTX_TRY(file.write(name, byteView(data, length)));
  return file.commit();
}
