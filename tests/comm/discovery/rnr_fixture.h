/*
 * Starts the hosts file and SLP queries on a configuration of the test's own, and turns what their
 * callbacks receive into lines of text. The query helpers share one path: `run` passes the fixture
 * as the user pointer, the static callbacks format a line, and `note` stores it and returns
 * `answer`. A test therefore sets `answer` before a query and reads `result` after it.
 */
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "comm/discovery/rnr.h"
#include "dsutil/dsutil.h"
#include "tests/support/allocations.h"
#include "tests/support/bytes.h"
#include "tests/support/environment.h"
#include "tests/support/test_config.h"
#include "vtx/config.h"

namespace vtx::test {

using Lines = std::vector<std::string>;

// The hosts file and SLP without the rest of the layer. Every test also checks that nothing leaks.
class RnrTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(DSUtilInit(nullptr), 0);
    SetConfigFile(config.path().c_str());
    InitConfig();
    ASSERT_EQ(NSRNRInit(0), 0);
  }

  // Stops the layers in the reverse order of SetUp. The blocks are counted last, since a running
  // layer may still hold some.
  void TearDown() override {
    NSRNRExit();
    EndConfig();
    DSUtilExit();
    EXPECT_EQ(liveBlocks(), blocksBefore_);
  }

  // Each runs a query, and leaves its result in `result`. An address reads "TYPE PORT-AND-IP".
  Lines agents(const char* pattern) { return run(NSGetDSAgentsToCB, pattern, onName); }
  Lines binderies(const char* pattern) { return run(NSGetBinderiesToCB, pattern, onName); }
  Lines agentAddresses(const char* name) { return run(NSGetDSAgentAddrsToCB, name, onAddress); }
  Lines binderyAddresses(const char* name) { return run(NSGetBinderyAddrsToCB, name, onAddress); }

  TestConfig config;
  int32_t answer = 0;  // of the queries' callbacks
  int32_t result = 0;

 private:
  template <class Query, class Callback>
  Lines run(Query query, const char* name, Callback callback) {
    result = query(0, name, callback, this);
    // Empties the list as well, so that each query starts with none.
    return std::exchange(found_, {});
  }

  int32_t note(const std::string& line) {
    found_.push_back(line);
    return answer;
  }

  static int32_t onName(const NCNAMESERVICE* service, void* test) {
    EXPECT_EQ(service->type, 0u);
    return static_cast<RnrTest*>(test)->note(service->name);
  }

  static int32_t onAddress(const NCADDRESS* address, void* test) {
    EXPECT_EQ(address->tag, 0u);
    std::string line = std::to_string(address->type) + " ";
    for (const uint8_t byte : Bytes{address->data, address->length})
      line += {"0123456789abcdef"[byte / 16], "0123456789abcdef"[byte % 16]};
    return static_cast<RnrTest*>(test)->note(line);
  }

  // Read when the fixture is constructed, before SetUp starts a layer.
  ptrdiff_t blocksBefore_ = liveBlocks();
  ScopedVariable useSlp_{"VTX_USESLP", std::nullopt};
  Lines found_;
};

}  // namespace vtx::test
