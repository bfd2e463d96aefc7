#include "dsutil/sync/sleep.h"

#include "platform/ovp/clock.h"

namespace {

constexpr uint32_t kShortDelayMs = 100;

}  // namespace

void SYSleepTimed(uint32_t seconds) { OVP_Sleep(uint64_t{seconds} * 1000); }
void SYSleepTimedMilli(uint32_t milliseconds) { OVP_Sleep(milliseconds); }
void SYSleepWithDelay() { OVP_Sleep(kShortDelayMs); }
void SYSleepUntilIdle() { OVP_Sleep(kShortDelayMs); }
void SYSleepIfNeeded() {}
