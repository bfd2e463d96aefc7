// Dates from 1985 to 2099, and the local time zone. Seconds count from 1970.
#pragma once

#include <cstddef>

#include "vtx/api.h"

// All zeros stands for no date, as 0 seconds does.
struct TMDateTime {
  uint8_t year;   // since 1900
  uint8_t month;  // from 1
  uint8_t day;    // from 1
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
  uint8_t weekday;  // 0 is Sunday
};
VTX_PIN_SIZE(TMDateTime, 7);

VTX_API uint32_t TMLocalToUTC(uint32_t seconds);
VTX_API uint32_t TMUTCToLocal(uint32_t seconds);

// 3600 while daylight saving time is in effect, else 0.
VTX_API uint32_t TMGetDSTOffset();

// Since the start of 1985.
VTX_API uint32_t TMCalcDays(const TMDateTime* date);
VTX_API uint32_t TMCalcMinutes(const TMDateTime* date);

// With `toUTC` the date is taken as local time and the result is UTC.
VTX_API uint32_t TMConvertYMDHMS(uint32_t toUTC, const TMDateTime* date);

// The local date of a UTC time; with `isLocal`, the date of `seconds` as they stand. Fields that
// are not wanted are left alone.
VTX_API void TMConvertSeconds(uint32_t seconds, TMDateTime* date, uint32_t wantTime,
                              uint32_t wantWeekday, uint32_t isLocal);

// A time as "19850101000000Z", in kUTCTextSize bytes.
VTX_API void TMLocalToUTCString(uint32_t seconds, char* text);

// A duration as "1hr 02m 03s", in at most kDurationTextSize bytes.
VTX_API void TMLocalToString(uint32_t seconds, char* text);

namespace vtx {

constexpr uint32_t kFirstYear = 1900;
constexpr size_t kUTCTextSize = sizeof "19850101000000Z";
constexpr size_t kDurationTextSize = sizeof "1193046hr 28m 15s";

}  // namespace vtx
