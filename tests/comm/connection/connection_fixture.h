#pragma once

#include <gtest/gtest.h>

#include "comm/comm.h"
#include "comm/connection/exchange.h"
#include "comm/connection/pool.h"
#include "comm/connection/properties.h"
#include "comm/connection/request.h"
#include "comm/connection/table.h"
#include "comm/transport/bad_address_cache.h"
#include "dsutil/dsutil.h"
#include "dsutil/host/hooks.h"
#include "dsutil/time/clock.h"
#include "tests/support/allocations.h"
#include "tests/support/environment.h"
#include "tests/support/test_config.h"
#include "tests/support/wrq_server.h"

namespace vtx::test {

// Any value will do for a module.
inline OVP_ModHandle_t* module(uintptr_t number = 1) {
  return reinterpret_cast<OVP_ModHandle_t*>(number);
}

// The arguments of NCConnect that a test may care about.
struct Wish {
  TransportType transport = TRANSPORT_TCP;
  uint32_t flags = 0;
  int32_t identity = kNoIdentity;
  OVP_ModHandle_t* module = test::module();
};

struct Answer {
  int32_t result = 0;
  Bytes payload;

  bool operator==(const Answer&) const = default;
  friend std::ostream& operator<<(std::ostream& stream, const Answer& answer) {
    return stream << answer.result << ", " << answer.payload;
  }
};

// The whole connection layer, with UDP on and a clock that moves only when the test moves it. Every
// test also checks that stopping the layer leaks nothing.
class ConnectionTest : public testing::Test {
 protected:
  static constexpr uint8_t kFunction = 0x2A;

  void SetUp() override {
    ASSERT_EQ(DSUtilInit(module()), 0);
    secondsUp = 1000;
    vhub_secondsup_func = [] { return secondsUp.load(); };
    ASSERT_EQ(NCInit(module()), 0);
  }

  void TearDown() override {
    NCExit();
    DSUtilExit();
    EXPECT_EQ(liveBlocks(), blocksBefore_);
  }

  static void restart() {
    NCExit();
    ASSERT_EQ(NCInit(module()), 0);
  }

  static int32_t tryConnect(const WrqServer& server, const Wish& wish = {},
                            ConnHandle* handle = nullptr) {
    const Bytes address = server.address(wish.transport);
    ConnHandle unwanted = VTX_NO_HANDLE;
    return NCConnect(wish.module, wish.flags, wish.identity, wish.transport, size32(address),
                     address.data(), handle != nullptr ? handle : &unwanted);
  }

  static ConnHandle connect(const WrqServer& server, const Wish& wish = {}) {
    ConnHandle handle = VTX_NO_HANDLE;
    EXPECT_EQ(tryConnect(server, wish, &handle), 0);
    return handle;
  }

  static void release(ConnHandle handle) { NCDisconnect(handle, kNoIdentity, false); }

  static Answer ask(ConnHandle handle, Bytes payload = {}, size_t room = 200) {
    Bytes received(room);
    const NCFRAGMENT request{payload.data(), size32(payload)};
    const NCFRAGMENT reply{received.data(), size32(received)};
    uint32_t length = UINT32_MAX;
    const int32_t result = NCRequest(handle, kFunction, 1, &request, 1, &reply, &length);
    EXPECT_LE(length, room);
    return {result, received.slice(0, length)};
  }

  // Whether a server without a handler answers.
  static bool echoes(ConnHandle handle, const Bytes& payload = pattern(9)) {
    return ask(handle, payload) == Answer{0, payload};
  }

  static CONNECTION& record(ConnHandle handle) {
    const Lock lock{NCConnSem};
    return *NCConnHandleToConn(handle);
  }

  // Shortens the waits of the next exchange, below what the parameters allow.
  static void hurry(ConnHandle handle, uint32_t milliseconds = 30) {
    record(handle).receiveTimeoutMs = milliseconds;
    forcedTimeoutMs = milliseconds;
  }

  static bool broken(ConnHandle handle) {
    return hasAll(NCConnectionFlags(handle), CONN_UNUSABLE | CONN_BROKEN);
  }

  static bool knownBad(const WrqServer& server, TransportType transport = TRANSPORT_TCP) {
    const Bytes address = server.address(transport);
    return NCAddressIsInBAC(transport, size32(address), address.data());
  }

  static int32_t openConnections(TransportType transport = TRANSPORT_TCP) {
    return NCGetTransportParm(transport, PARM_OPEN_CONNECTIONS);
  }

  struct Identity {
    IdentityHandle handle = VTX_NO_HANDLE;
    int32_t index = kNoIdentity;
  };

  static Identity addIdentity() {
    Identity identity;
    EXPECT_EQ(NCAddIdentity(module(), 0, nullptr, &identity.handle), 0);
    EXPECT_EQ(NCGetIdentityReference(identity.handle, &identity.index), 0);
    return identity;
  }

  static inline std::atomic<uint32_t> secondsUp;
  TestConfig config{{{"v2k.base.dclient.use-udp", "1"}}};

 private:
  ptrdiff_t blocksBefore_ = liveBlocks();
};

}  // namespace vtx::test
