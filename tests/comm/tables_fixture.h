#pragma once

#include <gtest/gtest.h>

#include "comm/identity/common_state.h"
#include "comm/statistics/interactions.h"
#include "comm/statistics/resolve_times.h"
#include "comm/transport/cost_file.h"
#include "comm/transport/protocol_list.h"
#include "comm/transport/socket_counters.h"
#include "dsutil/dsutil.h"
#include "dsutil/time/clock.h"
#include "tests/support/allocations.h"
#include "tests/support/bytes.h"
#include "tests/support/test_config.h"
#include "vtx/config.h"
#include "vtx/errors.h"

namespace vtx::test {

// Port 524 on 10.0.x.y.
inline Bytes server(uint32_t number) { return Bytes{}.be16(524).be16(0x0a00).be16(number); }

// The tables of the connection layer without its connections, on clocks that the test sets. Every
// test also checks that stopping them leaks nothing.
class TablesTest : public testing::Test {
 protected:
  static constexpr uint32_t kBootTime = 1'700'000'000;

  void SetUp() override {
    ASSERT_EQ(DSUtilInit(nullptr), 0);
    SetConfigFile(config.path().c_str());  // the path of an earlier test would stick
    secondsUp = 0;
    vhub_secondsup_func = [] { return secondsUp.load(); };
    vhub_time_func = [](time_t*) { return static_cast<time_t>(kBootTime + secondsUp); };
    start();
  }

  void TearDown() override {
    stop();
    DSUtilExit();
    EXPECT_EQ(liveBlocks(), blocksBefore_);
  }

  static void start() {
    ASSERT_EQ(NCCommonInit(nullptr), 0);
    ASSERT_EQ(startTransportParameters(), 0);
    startProtocolList();
    ASSERT_EQ(NCAllocResolveTimeListSem(), 0);
    ASSERT_EQ(InteractionInit(), 0);
  }

  static void stop() {
    freeAddressCosts();
    InteractionExit();
    NCTimerCleanup();
    NCFreeResolveTimeListSem();
    resetSocketCounters();
    stopTransportParameters();
    NCCommonExit();
  }

  void restartWith(const std::string& key, const std::string& value) {
    stop();
    config.set(key, value);
    start();
  }

  static inline std::atomic<uint32_t> secondsUp;
  TestConfig config;

 private:
  ptrdiff_t blocksBefore_ = liveBlocks();
};

}  // namespace vtx::test
