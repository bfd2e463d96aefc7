// Clocks and sleeping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

// The time since some fixed point, on a clock that is never set back. The seconds may lag the
// milliseconds by a tick of the system's clock.
uint32_t OVP_SecondsUp();
uint64_t OVP_MillisecondsUp();

// What that clock will show `milliseconds` from now.
timespec OVP_MonotonicTimeIn(uint64_t milliseconds);

// The time since 1970, UTC.
void OVP_HiResTime(uint32_t* seconds, uint32_t* milliseconds);

// The local time as "Mar 07 14:05:09"; empty when it cannot be had or does not fit. Returns `text`.
char* ovp_StrfTime(char* text, size_t size);

// A signal does not cut the sleep short.
void OVP_Sleep(uint64_t milliseconds);
