#include "dsutil/time/clock.h"

#include <dlfcn.h>
#include <sys/time.h>

#include <atomic>

#include "platform/ovp/clock.h"

namespace {

constexpr suseconds_t kMicrosecondsPerMs = 1000;

std::atomic<uint32_t> lastSeconds;
std::atomic<uint32_t> lastMilliseconds;

template <class Function>
void bind(Function*& source, const char* hostSymbol, Function* fallback) {
  auto* hosts = reinterpret_cast<Function*>(dlsym(RTLD_DEFAULT, hostSymbol));
  std::atomic_ref{source}.store(hosts != nullptr ? hosts : fallback);
}

}  // namespace

time_t (*vhub_time_func)(time_t*) = time;
uint32_t (*vhub_secondsup_func)() = OVP_SecondsUp;

int32_t TMInit(OVP_ModHandle_t* /*module*/) {
  bind<time_t(time_t*)>(vhub_time_func, "get_vhub_time", time);
  bind<uint32_t()>(vhub_secondsup_func, "vhub_SecondsUp", OVP_SecondsUp);
  return 0;
}

void TMExit() {}

int32_t TMAttach() { return 0; }

int32_t TMIsTimeInSync() { return 1; }

uint32_t TMTime() { return static_cast<uint32_t>(std::atomic_ref{vhub_time_func}.load()(nullptr)); }

uint32_t TMSecondsUp() { return std::atomic_ref{vhub_secondsup_func}.load()(); }

void TMHiResTime(uint32_t* seconds, uint32_t* milliseconds) {
  if (timeval now{}; gettimeofday(&now, nullptr) == 0) {
    lastSeconds = *seconds = static_cast<uint32_t>(now.tv_sec);
    lastMilliseconds = *milliseconds = static_cast<uint32_t>(now.tv_usec / kMicrosecondsPerMs);
  } else {
    *seconds = lastSeconds;
    *milliseconds = lastMilliseconds;
  }
}
