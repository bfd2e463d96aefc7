#pragma once

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace vtx {

// A file or socket that is closed by scope. Closing leaves errno alone.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
  FileDescriptor(FileDescriptor&& other) noexcept : descriptor_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~FileDescriptor() { reset(); }

  int get() const { return descriptor_; }
  explicit operator bool() const { return descriptor_ >= 0; }

  [[nodiscard]] int release() { return std::exchange(descriptor_, -1); }

  void reset(int descriptor = -1) {
    if (descriptor_ >= 0) {
      const int savedErrno = errno;
      ::close(descriptor_);
      errno = savedErrno;
    }
    descriptor_ = descriptor;
  }

 private:
  int descriptor_ = -1;
};

// Repeats a system call that a signal interrupts. Not for calls that take a time-out, which would
// start over; see Deadline.
template <class Call>
auto retryOnSignal(Call call) {
  auto result = call();
  while (result == -1 && errno == EINTR) result = call();
  return result;
}

}  // namespace vtx
