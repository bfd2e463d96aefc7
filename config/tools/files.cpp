#include "config/tools/files.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>

#include "config/parameter_tables.h"
#include "config/parameters.h"
#include "config/tools/messages.h"
#include "dsutil/error_log.h"
#include "dsutil/files/file_calls.h"
#include "dsutil/files/file_descriptor.h"
#include "dsutil/memory/scratch.h"
#include "vtx/config.h"

namespace vtx {
namespace {

constexpr size_t kCopyBlockSize = 8192;
constexpr mode_t kCopyMode = 0666;
constexpr size_t kFirstGroupRoom = 1024;
constexpr size_t kMaxGroupRoom = 1 << 24;

constexpr char kCannotOpen[] = "Could not open %s: %s\n";
constexpr char kCannotCreate[] = "Could not create %s: %s\n";
constexpr char kCannotRead[] = "Error reading %s: %s\n";
constexpr char kCannotWrite[] = "Error writing %s: %s\n";

int32_t copyFailure(const char* format, const char* path) {
  err_warnsys(format, path, std::strerror(errno));
  return -1;
}

int32_t copyBlocks(int from, const char* source, int to, const char* destination) {
  std::array<char, kCopyBlockSize> block;
  while (const int32_t count = DFread(block.data(), 1, size32(block), from)) {
    if (count < 0) return copyFailure(kCannotRead, source);
    if (!writeAll(to, {block.data(), static_cast<size_t>(count)}))
      return copyFailure(kCannotWrite, destination);
  }
  return 0;
}

// Returns 0 or an errno value; `id` stays empty for an unknown group.
int32_t findGroup(const char* name, std::optional<gid_t>& id) {
  Scratch<char, kFirstGroupRoom> room;
  for (size_t size = kFirstGroupRoom; size <= kMaxGroupRoom; size *= 2) {
    if (room.resize(size) != 0) return ENOMEM;
    group entry{};
    group* found = nullptr;
    const int error = getgrnam_r(name, &entry, room.data(), room.size(), &found);
    if (found != nullptr) id = found->gr_gid;
    if (error != ERANGE) return error;
  }
  return ERANGE;
}

int32_t ownershipFailure(const char* message, int32_t error) {
  const char* text = translated(message);
  errno = error;
  err_warnsys("%s", text);
  return error;
}

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t filecopy(const char* source, const char* destination) {
  if (source == nullptr || destination == nullptr) return -1;
  struct stat original {};
  const FileDescriptor from{DFopen(source, "r")};
  if (!from || fstat(from.get(), &original) != 0) return copyFailure(kCannotOpen, source);

  // Not emptied before it is known to be another file.
  struct stat copy {};
  const FileDescriptor to{
      retryOnSignal([&] { return open(destination, O_WRONLY | O_CREAT | O_CLOEXEC, kCopyMode); })};
  if (!to || fstat(to.get(), &copy) != 0) return copyFailure(kCannotCreate, destination);
  if (copy.st_dev == original.st_dev && copy.st_ino == original.st_ino) {
    errno = EINVAL;
    return copyFailure(kCannotCreate, destination);
  }

  // A device or a pipe is neither emptied nor removed.
  const bool isPlainFile = S_ISREG(copy.st_mode);
  if (isPlainFile && ftruncate(to.get(), 0) != 0) return copyFailure(kCannotWrite, destination);
  const int32_t result = copyBlocks(from.get(), source, to.get(), destination);
  if (result != 0 && isPlainFile) unlink(destination);
  return result;
}

int32_t SetDirPermissionAndGroupOwnership(const char* path, uint32_t mode) {
  if (GetConfigFile() == nullptr) return 0;
  std::array<char, PARAM_TEXT_SIZE> name;
  const bool isRead = param::kOwnerGroup.read(name);
  if (isRead && name[0] == '\0') return 0;

  std::optional<gid_t> id;
  if (const int32_t error = isRead ? findGroup(name.data(), id) : EINVAL; error != 0)
    return ownershipFailure("Group data retrieval failed", error);
  if (!id) {
    err_warn(translated("Group not present!\n"));
    return -1;
  }
  constexpr auto kSameOwner = static_cast<uid_t>(-1);
  if (chown(path, kSameOwner, *id) != 0) return ownershipFailure("Group set failed\n", errno);
  return chmod(path, mode) == 0 ? 0 : ownershipFailure("Permission set failed\n", errno);
}
