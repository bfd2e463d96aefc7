#pragma once

#include <gmock/gmock.h>

#include "tests/support/directory/sample_tree.h"
#include "tests/support/library_fixtures.h"
#include "vtx/resolve.h"

namespace vtx::test {

// The started library and the sample tree. `context` takes UTF-16 and is connected to alpha, the
// default server. Every test also checks that no server saw a malformed packet.
class SampleTreeTest : public LibraryTest {
 protected:
  explicit SampleTreeTest(const ServerOptions& options = {}) : directory(options) {
    directory.configure(config);
  }

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(LibraryTest::SetUp());
    useUnicode();
    ASSERT_EQ(connect(context, directory.alpha), 0);
  }

  void TearDown() override {
    LibraryTest::TearDown();
    for (const DirectoryServer& server : directory.servers())
      EXPECT_THAT(server.violations(), testing::IsEmpty());
  }

  [[nodiscard]] int32_t resolve(std::u16string_view name, uint32_t flags = RESOLVE_READABLE) {
    return DDCResolveName(context, flags, str(name));
  }

  SampleTree directory;
};

}  // namespace vtx::test
