#include "platform/ovp/clock.h"

#include <cerrno>

namespace {

constexpr long kMsPerSecond = 1000;
constexpr long kNsPerMs = 1'000'000;
constexpr long kNsPerSecond = kMsPerSecond * kNsPerMs;

timespec now(clockid_t clock) {
  timespec time{};
  clock_gettime(clock, &time);
  return time;
}

}  // namespace

// Whole seconds need no finer clock than the last tick, which costs far less to read.
uint32_t OVP_SecondsUp() { return static_cast<uint32_t>(now(CLOCK_MONOTONIC_COARSE).tv_sec); }

uint64_t OVP_MillisecondsUp() {
  const timespec time = now(CLOCK_MONOTONIC);
  return static_cast<uint64_t>(time.tv_sec) * kMsPerSecond + time.tv_nsec / kNsPerMs;
}

timespec OVP_MonotonicTimeIn(uint64_t milliseconds) {
  timespec time = now(CLOCK_MONOTONIC);
  time.tv_nsec += static_cast<long>(milliseconds % kMsPerSecond) * kNsPerMs;
  time.tv_sec += static_cast<time_t>(milliseconds / kMsPerSecond) + time.tv_nsec / kNsPerSecond;
  time.tv_nsec %= kNsPerSecond;
  return time;
}

void OVP_HiResTime(uint32_t* seconds, uint32_t* milliseconds) {
  const timespec time = now(CLOCK_REALTIME);
  *seconds = static_cast<uint32_t>(time.tv_sec);
  *milliseconds = static_cast<uint32_t>(time.tv_nsec / kNsPerMs);
}

char* ovp_StrfTime(char* text, size_t size) {
  const time_t seconds = now(CLOCK_REALTIME).tv_sec;
  tm local{};
  if (localtime_r(&seconds, &local) == nullptr ||
      strftime(text, size, "%b %d %H:%M:%S", &local) == 0) {
    text[0] = '\0';
  }
  return text;
}

void OVP_Sleep(uint64_t milliseconds) {
  const timespec end = OVP_MonotonicTimeIn(milliseconds);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &end, nullptr) == EINTR) {
  }
}
