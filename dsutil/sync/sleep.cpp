#include "dsutil/sync/sleep.h"

#include "platform/ovp/clock.h"

namespace {

constexpr uint32_t kShortDelayMs = 100;
constexpr uint64_t kMsPerSecond = 1000;

}  // namespace

void SYSleepTimed(uint32_t seconds) { OVP_Sleep(seconds * kMsPerSecond); }
void SYSleepTimedMilli(uint32_t milliseconds) { OVP_Sleep(milliseconds); }
void SYSleepWithDelay() { OVP_Sleep(kShortDelayMs); }
void SYSleepUntilIdle() { OVP_Sleep(kShortDelayMs); }
void SYSleepIfNeeded() {}
