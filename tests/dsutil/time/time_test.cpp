#include <gtest/gtest.h>

#include "dsutil/time/calendar.h"
#include "dsutil/time/clock.h"
#include "platform/ovp/clock.h"
#include "tests/support/bytes.h"
#include "tests/support/environment.h"

// This program plays a host that has an uptime source, but no time source.
VTX_API uint32_t vhub_SecondsUp();
uint32_t vhub_SecondsUp() { return OVP_SecondsUp() + 1'000'000; }

namespace vtx::test {
namespace {

Bytes fields(const TMDateTime& date) { return {&date, sizeof date}; }

TEST(Clock, WorksBeforeTheStartAndThenPrefersTheHostsSources) {
  EXPECT_NEAR(TMTime(), time(nullptr), 30);
  EXPECT_NEAR(TMSecondsUp(), OVP_SecondsUp(), 30);

  vhub_time_func = [](time_t*) { return time_t{5}; };
  EXPECT_EQ(TMTime(), 5u);
  uint32_t seconds = 0;
  uint32_t milliseconds = 1000;
  TMHiResTime(&seconds, &milliseconds);
  EXPECT_NEAR(seconds, time(nullptr), 30);
  EXPECT_LT(milliseconds, 1000u);

  ASSERT_EQ(TMInit(nullptr), 0);
  EXPECT_NEAR(TMTime(), time(nullptr), 30);
  EXPECT_NEAR(TMSecondsUp(), vhub_SecondsUp(), 30);
}

TEST(Calendar, ConvertsBothWays) {
  const std::pair<uint32_t, TMDateTime> cases[] = {
      {0, {}},
      {473'385'600, {85, 1, 1, 0, 0, 0, 2}},
      {573'177'600, {88, 3, 1, 0, 0, 0, 2}},
      {951'814'987, {100, 2, 29, 9, 3, 7, 2}},
      {4'102'444'799, {199, 12, 31, 23, 59, 59, 4}},
  };
  for (const auto& [seconds, expected] : cases) {
    TMDateTime date{9, 9, 9, 9, 9, 9, 9};
    TMConvertSeconds(seconds, &date, true, true, true);
    EXPECT_EQ(fields(date), fields(expected));
    EXPECT_EQ(TMConvertYMDHMS(false, &expected), seconds);
  }
  EXPECT_EQ(TMCalcDays(&cases[2].second), 1155u);

  TMDateTime date{9, 9, 9, 9, 9, 9, 9};
  TMConvertSeconds(473'385'600, &date, false, false, true);
  EXPECT_EQ(fields(date), fields({85, 1, 1, 9, 9, 9, 9}));
}

TEST(Calendar, FollowsTheZoneAndItsSummerTime) {
  const ScopedVariable zone{"TZ", "CET-1CEST,M3.5.0,M10.5.0/3"};
  tzset();
  constexpr uint32_t kWinter = 951'814'987;
  constexpr uint32_t kSummer = 962'409'600;
  EXPECT_EQ(TMUTCToLocal(kWinter), kWinter + 3600);
  EXPECT_EQ(TMLocalToUTC(kSummer), kSummer - 7200);

  TMDateTime date{};
  TMConvertSeconds(kSummer, &date, true, true, false);
  EXPECT_EQ(fields(date), fields({100, 7, 1, 2, 0, 0, 6}));
  EXPECT_EQ(TMConvertYMDHMS(true, &date), kSummer);

  vhub_time_func = [](time_t*) { return time_t{kSummer}; };
  EXPECT_EQ(TMGetDSTOffset(), 3600u);
  vhub_time_func = time;

  char text[kDurationTextSize];
  TMLocalToUTCString(kWinter, text);
  EXPECT_STREQ(text, "20000229090307Z");
  TMLocalToString(UINT32_MAX - 1392, text);
  EXPECT_STREQ(text, "1193046hr 05m 03s");
}

}  // namespace
}  // namespace vtx::test
