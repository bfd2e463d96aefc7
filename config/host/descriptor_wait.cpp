#include "config/host/descriptor_wait.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "dsutil/bits.h"

int32_t DHShutdownFd = -1;

namespace vtx {
namespace {

constexpr uint64_t kMillisecondsPerSecond = 1000;

int32_t clamped(uint32_t milliseconds) {
  return static_cast<int32_t>(std::min<uint32_t>(milliseconds, INT32_MAX));
}

// `milliseconds` is what is left of `deadline` now, or negative to wait for ever.
int32_t waitFor(int descriptor, short events, int32_t milliseconds, const Deadline& deadline) {
  if (descriptor == -1) return EINVAL;
  pollfd watched[] = {{std::atomic_ref{DHShutdownFd}.load(), POLLIN}, {descriptor, events}};
  const auto& [shutdown, subject] = watched;

  while (poll(watched, std::size(watched), milliseconds) < 0) {
    if (errno != EINTR && errno != EAGAIN) return errno;
    if (milliseconds > 0) milliseconds = clamped(deadline.remainingMs());
  }
  const bool shuttingDown = hasAny(shutdown.revents, POLLIN | POLLERR | POLLHUP);
  return shuttingDown || subject.revents == 0 ? ETIMEDOUT : 0;
}

int32_t waitFor(int descriptor, short events, int32_t milliseconds) {
  return waitFor(descriptor, events, milliseconds, Deadline::inMs(std::max(milliseconds, 0)));
}

}  // namespace

int32_t waitForEvents(int descriptor, short events, const Deadline& deadline) {
  return waitForEvents(descriptor, events, deadline, deadline.remainingMs());
}

int32_t waitForEvents(int descriptor, short events, const Deadline& deadline,
                      uint32_t remainingMs) {
  return waitFor(descriptor, events, clamped(remainingMs), deadline);
}

}  // namespace vtx

using namespace vtx;

int32_t wait_on_fd(int32_t descriptor, int32_t milliseconds) {
  return waitFor(descriptor, POLLIN, milliseconds);
}

int32_t wait_for_connect(int32_t socket, uint32_t seconds) {
  const auto milliseconds =
      static_cast<int32_t>(std::min<uint64_t>(seconds * kMillisecondsPerSecond, INT32_MAX));
  if (const int32_t error = waitFor(socket, POLLIN | POLLOUT, milliseconds); error != 0)
    return error;

  int pendingError = 0;
  socklen_t size = sizeof pendingError;
  return getsockopt(socket, SOL_SOCKET, SO_ERROR, &pendingError, &size) == 0 ? pendingError : errno;
}
