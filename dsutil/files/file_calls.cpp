#include "dsutil/files/file_calls.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <optional>

#include "dsutil/files/file_descriptor.h"

namespace vtx {
namespace {

constexpr mode_t kNewFilePermissions = 0666;
constexpr size_t kPrintSize = 32768;

constexpr struct {
  char letter;
  int access;
  int disposition;
} kModes[] = {
    {'r', O_RDONLY, 0},
    {'w', O_WRONLY, O_CREAT | O_TRUNC},
    {'a', O_WRONLY, O_CREAT | O_APPEND},
};

std::optional<int> modeToOpenFlags(std::string_view mode) {
  const bool update = mode.find('+') != std::string_view::npos;
  for (const auto& [letter, access, disposition] : kModes) {
    if (mode.starts_with(letter)) return (update ? O_RDWR : access) | disposition;
  }
  return std::nullopt;
}

// No more than the result of a read or write can tell.
size_t transferSize(uint32_t size, uint32_t count) {
  return static_cast<size_t>(std::min<uint64_t>(uint64_t{size} * count, INT32_MAX));
}

}  // namespace

bool writeAll(int file, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = retryOnSignal([&] { return write(file, text.data(), text.size()); });
    if (written <= 0) return false;
    text.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

}  // namespace vtx

using namespace vtx;

int32_t DFopen(const char* path, const char* mode) {
  const std::optional<int> flags = modeToOpenFlags(mode);
  if (!flags) {
    errno = EINVAL;
    return -1;
  }
  const int file =
      retryOnSignal([&] { return open(path, *flags | O_CLOEXEC, kNewFilePermissions); });
  if (file >= 0 && (*flags & O_APPEND) != 0) DFseek(file, 0, SEEK_END);
  return file;
}

int32_t DFopen64(const char* path, const char* mode) { return DFopen(path, mode); }

int32_t DFclose(int32_t file) { return close(file); }

int32_t DFread(void* buffer, uint32_t size, uint32_t count, int32_t file) {
  return static_cast<int32_t>(
      retryOnSignal([&] { return read(file, buffer, transferSize(size, count)); }));
}

int32_t DFwrite(const void* buffer, uint32_t size, uint32_t count, int32_t file) {
  return static_cast<int32_t>(
      retryOnSignal([&] { return write(file, buffer, transferSize(size, count)); }));
}

int32_t DFflush(int32_t file) {
  return retryOnSignal([&] { return fdatasync(file); });
}

char* DFgets(char* buffer, int32_t size, int32_t file) {
  if (buffer == nullptr || size <= 0) {
    errno = EINVAL;
    return nullptr;
  }
  int32_t length = 0;
  while (length < size - 1 && DFread(&buffer[length], 1, 1, file) == 1) {
    if (buffer[length++] == '\n') break;
  }
  buffer[length] = '\0';
  return length > 0 ? buffer : nullptr;
}

int32_t DFgetc(int32_t file) {
  int8_t byte = 0;
  return DFread(&byte, 1, 1, file) == 1 ? byte : -1;
}

int32_t Dgetc(int32_t file) { return DFgetc(file); }

int32_t DFputc(int32_t byte, int32_t file) {
  const auto value = static_cast<uint8_t>(byte);
  return DFwrite(&value, 1, 1, file) == 1 ? byte : -1;
}

int32_t Dputc(int32_t byte, int32_t file) { return DFputc(byte, file); }

int32_t DFputs(const char* text, int32_t file) {
  const std::string_view whole{text};
  return writeAll(file, whole) ? static_cast<int32_t>(whole.size()) : -1;
}

int32_t DFprintf(int32_t file, const char* format, ...) {
  char text[kPrintSize];
  va_list arguments;
  va_start(arguments, format);
  const int length = std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  if (length < 0) return -1;
  return writeAll(file, {text, std::min<size_t>(length, sizeof text - 1)}) ? length : -1;
}

int32_t DFeof(int32_t file) {
  const int64_t position = DFtell(file);
  if (position < 0) return -1;
  char byte = 0;
  return retryOnSignal([&] { return pread(file, &byte, 1, position); }) == 0 ? -1 : 0;
}

int32_t DFseek(int32_t file, int64_t offset, int32_t whence) {
  return lseek(file, offset, whence) < 0 ? -1 : 0;
}

int64_t DFtell(int32_t file) { return lseek(file, 0, SEEK_CUR); }

void Drewind(int32_t file) { DFseek(file, 0, SEEK_SET); }

int32_t DFerror() { return errno; }

void Dclearerr(int32_t file) {
  Drewind(file);
  errno = 0;
}
