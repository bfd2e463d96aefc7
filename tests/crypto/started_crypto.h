#pragma once

#include <gtest/gtest.h>

#include "crypto/blob.h"
#include "crypto/start.h"
#include "dsutil/sync/critical_section.h"
#include "tests/support/allocations.h"
#include "tests/support/crypto_peer.h"

namespace vtx::test {

// Runs a test with the crypto layer started, and checks that stopping it frees everything.
class StartedCrypto : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SYInit(nullptr), 0);
    ASSERT_EQ(ATInit(), 0);
  }
  void TearDown() override {
    ATExit();
    SYExit();
    EXPECT_EQ(liveBlocks(), blocksBefore_);
  }

  const CryptoPeer peer;
  const KeyPair server = peer.generateKeyPair();
  const KeyPair user = peer.generateKeyPair();

 private:
  ptrdiff_t blocksBefore_ = liveBlocks();
};

}  // namespace vtx::test
