#include "dsutil/time/calendar.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "dsutil/time/clock.h"

using namespace vtx;
namespace chrono = std::chrono;

namespace {

constexpr uint32_t kSecondsPerMinute = 60;
constexpr uint32_t kMinutesPerHour = 60;
constexpr uint32_t kHoursPerDay = 24;
constexpr uint32_t kSecondsPerHour = kMinutesPerHour * kSecondsPerMinute;
constexpr uint32_t kSecondsPerDay = kHoursPerDay * kSecondsPerHour;

constexpr chrono::sys_days kFirstDay = chrono::year{1985} / 1 / 1;
constexpr uint32_t kFirstSecond = chrono::sys_seconds{kFirstDay}.time_since_epoch().count();

uint32_t daylightSavingAt(uint32_t seconds) {
  const auto moment = static_cast<time_t>(seconds);
  tm local{};
  return localtime_r(&moment, &local) != nullptr && local.tm_isdst > 0 ? kSecondsPerHour : 0;
}

// East of UTC the result is negative, modulo 2^32.
uint32_t secondsWestAt(uint32_t seconds) {
  const uint32_t saving = daylightSavingAt(seconds);  // comes first, for it sets `timezone`
  return static_cast<uint32_t>(timezone) - saving;
}

TMDateTime breakDown(uint32_t seconds) {
  const chrono::sys_days day{chrono::days{seconds / kSecondsPerDay}};
  const chrono::year_month_day date{day};
  return {.year = static_cast<uint8_t>(int{date.year()} - kFirstYear),
          .month = static_cast<uint8_t>(unsigned{date.month()}),
          .day = static_cast<uint8_t>(unsigned{date.day()}),
          .hour = static_cast<uint8_t>(seconds / kSecondsPerHour % kHoursPerDay),
          .minute = static_cast<uint8_t>(seconds / kSecondsPerMinute % kMinutesPerHour),
          .second = static_cast<uint8_t>(seconds % kSecondsPerMinute),
          .weekday = static_cast<uint8_t>(chrono::weekday{day}.c_encoding())};
}

}  // namespace

uint32_t TMLocalToUTC(uint32_t seconds) { return seconds + secondsWestAt(seconds); }

uint32_t TMUTCToLocal(uint32_t seconds) { return seconds - secondsWestAt(seconds); }

uint32_t TMGetDSTOffset() { return daylightSavingAt(TMTime()); }

uint32_t TMCalcDays(const TMDateTime* date) {
  const chrono::year year{static_cast<int>(kFirstYear + date->year)};
  const chrono::sys_days monthStart = year / date->month / 1;
  return static_cast<uint32_t>((monthStart - kFirstDay).count()) + date->day - 1;
}

uint32_t TMCalcMinutes(const TMDateTime* date) {
  return (TMCalcDays(date) * kHoursPerDay + date->hour) * kMinutesPerHour + date->minute;
}

uint32_t TMConvertYMDHMS(uint32_t toUTC, const TMDateTime* date) {
  if (date->year == 0 && date->month == 0 && date->day == 0) return 0;
  const uint32_t seconds = kFirstSecond + TMCalcMinutes(date) * kSecondsPerMinute + date->second;
  return toUTC != 0 ? TMLocalToUTC(seconds) : seconds;
}

void TMConvertSeconds(uint32_t seconds, TMDateTime* date, uint32_t wantTime, uint32_t wantWeekday,
                      uint32_t isLocal) {
  if (seconds == 0) {
    *date = {};
    return;
  }
  const TMDateTime whole = breakDown(isLocal != 0 ? seconds : TMUTCToLocal(seconds));
  date->year = whole.year;
  date->month = whole.month;
  date->day = whole.day;
  if (wantTime != 0) {
    date->hour = whole.hour;
    date->minute = whole.minute;
    date->second = whole.second;
  }
  if (wantWeekday != 0) date->weekday = whole.weekday;
}

void TMLocalToUTCString(uint32_t seconds, char* text) {
  const TMDateTime date = breakDown(seconds);
  const tm fields{.tm_sec = date.second,
                  .tm_min = date.minute,
                  .tm_hour = date.hour,
                  .tm_mday = date.day,
                  .tm_mon = date.month - 1,
                  .tm_year = date.year};
  std::strftime(text, kUTCTextSize, "%Y%m%d%H%M%SZ", &fields);
}

void TMLocalToString(uint32_t seconds, char* text) {
  std::snprintf(text, kDurationTextSize, "%uhr %02um %02us", seconds / kSecondsPerHour,
                seconds / kSecondsPerMinute % kMinutesPerHour, seconds % kSecondsPerMinute);
}
