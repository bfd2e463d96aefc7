// Sleeps. A signal does not cut them short.
#pragma once

#include "vtx/api.h"

VTX_API void SYSleepTimed(uint32_t seconds);
VTX_API void SYSleepTimedMilli(uint32_t milliseconds);

// Both sleep 100 ms.
VTX_API void SYSleepWithDelay();
VTX_API void SYSleepUntilIdle();

// Where a long loop yields between batches. Threads are pre-empted here, so it returns at once.
VTX_API void SYSleepIfNeeded();
