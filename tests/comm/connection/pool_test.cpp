/*
 * Checks how connections to a server are pooled: which open connection a new caller may take over,
 * how uses are counted for modules and identities, and when a connection ends. PoolTest adds a
 * WrqServer to the shared fixture, and the tests compare handles, flags and the requests that the
 * server saw. Where a connection has to be in use, Busy parks a request on the server for the
 * length of a scope. The last test lets eight threads share, break and release connections of one
 * server at once.
 */
#include <future>
#include <random>

#include <gmock/gmock.h>

#include "comm/connection/checker.h"
#include "comm/connection/clearing.h"
#include "comm/connection/costs.h"
#include "comm/connection/diagnostics.h"
#include "comm/connection/expiry.h"
#include "comm/connection/host_hooks.h"
#include "comm/transport/bad_address_cache.h"
#include "comm/transport/local_referral.h"
#include "tests/comm/connection/connection_fixture.h"
#include "tests/support/trace_capture.h"

namespace vtx::test {
namespace {

using testing::ElementsAre;

class PoolTest : public ConnectionTest {
 protected:
  // Modules that share a connection hold different handles to it, such as first and first + 1, so
  // the index is compared instead.
  static bool same(ConnHandle a, ConnHandle b) { return handleIndex(a) == handleIndex(b); }

  static uint32_t connectionUses(const Identity& identity) {
    uint32_t words[4];
    Owned<OVP_ModHandle_t*[]> modules;
    Owned<uint32_t[]> uses;
    EXPECT_EQ(NCGetIdentityTaskList(identity.handle, &words[0], &words[1], &words[2], &words[3],
                                    OutPointer{modules}, OutPointer{uses}),
              0);
    return words[2];
  }

  void makeServerLocal() {
    const Bytes referral = Bytes{}.words({1, TRANSPORT_TCP}).counted(server.address());
    ASSERT_EQ(NCSetLocalServerReferral(reinterpret_cast<const Referral*>(referral.data())), 0);
  }

  // Keeps a request waiting on the server for a scope.
  class Busy {
   public:
    Busy(WrqServer& server, ConnHandle handle) {
      std::promise<void> arrived;
      server.faultNext([&arrived, go = go_.get_future().share()](
                           WrqConnection& connection, const WrqRequest&, const Bytes& reply) {
        // The constructor may return, and destroy its promise, as soon as the value is set. Moving
        // the promise into a temporary first keeps it alive until set_value has finished.
        std::exchange(arrived, {}).set_value();
        go.wait();
        connection.send(reply);
      });
      const std::future<void> arrival = arrived.get_future();
      caller_ = std::jthread{[handle] { EXPECT_TRUE(echoes(handle)); }};
      arrival.wait();
    }
    ~Busy() { go_.set_value(); }

   private:
    // Declared before caller_ and so destroyed after it: the destructor lets the server reply,
    // then the jthread joins, and the request is complete when the scope is left.
    std::promise<void> go_;
    std::jthread caller_;
  };

  WrqServer server;
};

TEST_F(PoolTest, ModulesShareAConnectionThatOutlivesItsHandles) {
  const ConnHandle first = connect(server);
  EXPECT_EQ(connect(server), first);
  ConnHandle shared = VTX_NO_HANDLE;
  ASSERT_EQ(NCShareConnection(module(2), first, &shared), 0);
  EXPECT_EQ(shared, first + 1);
  EXPECT_EQ(NCConnHandleToReference(shared), NCConnHandleToReference(first));

  release(first);
  EXPECT_EQ(NCConnectionFlags(first), CONN_HELD);
  release(first);
  // None of these refers to a use any more: the handle given back, offsets from it, and values far
  // out of range or negative. The disconnect asks for destruction, yet the echo below shows that a
  // stale handle cannot touch what module 2 still holds.
  for (const ConnHandle stale : {first, first + 200, first + 0x100, 0x7FFFFF00, -1, -256}) {
    EXPECT_EQ(ask(stale).result, ERR_INVALID_CONN_HANDLE);
    EXPECT_EQ(SplitConnHandle(stale, nullptr, nullptr), ERR_INVALID_CONN_HANDLE);
    EXPECT_EQ(NCConnectionFlags(stale), 0U);
    EXPECT_EQ(NCConnHandleToReference(stale), -1);
    NCDisconnect(stale, kNoIdentity, true);
  }
  EXPECT_TRUE(echoes(shared));
  release(shared);

  EXPECT_EQ(connect(server), first);
  EXPECT_EQ(server.totalConnections(), 1U);
  NCDisconnect(first, kNoIdentity, true);
  EXPECT_EQ(server.lastRequest().type, WrqType::Destroy);
}

// Each row opens a connection by one wish and asks for another by a second wish, once while the
// first is held and once while it is idle. An identity can be put on an idle anonymous connection,
// but a connection that has one is not handed to another identity or to an anonymous caller.
// CONN_PRIVATE bars sharing during use, not taking over an idle connection.
TEST_F(PoolTest, ReusesOnlyAConnectionThatSuits) {
  const int32_t alice = addIdentity().index;
  const int32_t bob = addIdentity().index;
  const struct {
    Wish existing;
    Wish wanted;
    bool whileHeld;
    bool whileIdle;
  } cases[] = {
      {{}, {.module = module(2)}, true, true},
      {{}, {.flags = CONNECT_NEVER_REUSE}, false, false},
      {{}, {TRANSPORT_TCP6}, false, false},
      {{}, {TRANSPORT_UDP}, false, false},
      {{}, {.flags = CONN_LOCAL}, false, false},
      {{}, {.flags = CONN_HOST_TCB}, false, false},
      {{}, {.flags = CONN_PRIVATE}, false, true},
      {{.flags = CONN_PRIVATE}, {}, false, true},
      {{}, {.identity = alice}, false, true},
      {{.identity = alice}, {.identity = alice}, true, true},
      {{.identity = alice}, {.identity = bob}, false, false},
      {{.identity = alice}, {}, false, false},
  };
  for (const auto& row : cases) {
    for (const bool held : {true, false}) {
      SCOPED_TRACE(testing::Message{} << "row " << &row - cases << ", held " << held);
      const ConnHandle existing = connect(server, row.existing);
      if (!held) release(existing);
      const ConnHandle wanted = connect(server, row.wanted);
      EXPECT_EQ(same(existing, wanted), held ? row.whileHeld : row.whileIdle);
      EXPECT_EQ(NCConnectionFlags(wanted) & CONN_PRIVATE, row.wanted.flags & CONN_PRIVATE);
      EXPECT_EQ(record(wanted).identity, row.wanted.identity);
      NCClearOutgoingConnections(false);
    }
  }
}

TEST_F(PoolTest, PrefersAConnectionThatHasTheIdentityAlready) {
  const Identity alice = addIdentity();
  // Opened first and idle as well, so it would also do for alice. The connection that already
  // carries the identity has to win over it.
  const ConnHandle anonymous = connect(server);
  const ConnHandle bound = connect(server, {.identity = alice.index});
  EXPECT_EQ(connectionUses(alice), 1U);
  release(anonymous);
  NCDisconnect(bound, alice.index, false);
  EXPECT_EQ(connectionUses(alice), 0U);
  EXPECT_EQ(connect(server, {.identity = alice.index}), bound);
}

TEST_F(PoolTest, AuthenticatedConnectionMustOfferTheWantedGssLevel) {
  // While an authenticated connection is held its level stays as it is, so integrity alone does
  // not satisfy a wish for confidentiality. Once idle it can have confidentiality added, as in the
  // last row, but a connection with no level is passed over, as in the first.
  const int32_t alice = addIdentity().index;
  const struct {
    uint32_t level;
    bool held;
    uint32_t wanted;
    bool reused;
  } cases[] = {
      {0, false, CONN_GSS_INTEGRITY, false},
      {CONN_GSS_LEVEL, true, 0, true},
      {CONN_GSS_LEVEL, true, CONN_GSS_CONFIDENTIALITY, true},
      {CONN_GSS_INTEGRITY, true, CONN_GSS_CONFIDENTIALITY, false},
      {CONN_GSS_INTEGRITY, false, CONN_GSS_CONFIDENTIALITY, true},
  };
  for (const auto& row : cases) {
    const ConnHandle existing = connect(server, {.identity = alice});
    // Set in the record because NCSetConnectionFlags refuses the GSS bits.
    record(existing).flags |= CONN_AUTHENTICATED | row.level;
    if (!row.held) release(existing);
    const ConnHandle wanted = connect(server, {.flags = row.wanted, .identity = alice});
    EXPECT_EQ(same(existing, wanted), row.reused) << &row - cases;
    EXPECT_EQ(NCConnectionFlags(wanted) & CONN_GSS_LEVEL, bitsIf(row.reused, CONN_GSS_LEVEL));
    NCClearOutgoingConnections(false);
  }
}

TEST_F(PoolTest, PassesOverBusyAndClosedConnections) {
  const ConnHandle first = connect(server);
  {
    const Busy busy{server, first};
    EXPECT_FALSE(same(connect(server), first));
    // Nothing in this scope may wait for the busy connection. Its request is answered only when
    // the scope ends, so a wait in connect, in the timer lookup or in the checker would hang the
    // test.
    EXPECT_EQ(NCGetResolveTimer(first), nullptr);
    checkConnections();
  }
  EXPECT_NE(NCGetResolveTimer(first), nullptr);

  server.stop();
  server.start();
  EXPECT_TRUE(echoes(connect(server)));
  EXPECT_TRUE(broken(first));
}

TEST_F(PoolTest, ConnectionReleasedDuringARequestEndsAfterIt) {
  const ConnHandle handle = connect(server);
  {
    const Busy busy{server, handle};
    // The handle is dead at once, but the waiting request still needs the connection and gets its
    // reply. The Destroy goes out after that.
    NCDisconnect(handle, kNoIdentity, true);
    EXPECT_EQ(NCConnectionFlags(handle), 0U);
  }
  EXPECT_EQ(server.lastRequest().type, WrqType::Destroy);
  EXPECT_EQ(openConnections(), 0);
}

TEST_F(PoolTest, LoginNeedsTheOnlyUseOfAnAnonymousConnection) {
  const ConnHandle handle = connect(server);
  // Module 1, which module() stands for, takes a second use of its own, then module 2 takes one.
  // Either is enough to refuse the login.
  for (const uintptr_t rival : {1, 2}) {
    const ConnHandle second = connect(server, {.module = module(rival)});
    EXPECT_EQ(NCSetConnectionForLogin(module(), handle), ERR_INVALID_CONN_HANDLE);
    release(second);
  }
  EXPECT_EQ(NCSetConnectionForLogin(module(2), handle), ERR_INVALID_TASK);
  EXPECT_EQ(NCSetConnectionForLogin(module(), handle), 0);
  ConnHandle shared = 0;
  EXPECT_EQ(NCShareConnection(module(2), handle, &shared), ERR_INVALID_CONN_HANDLE);

  const Identity alice = addIdentity();
  // The order matters: a connection needs an identity before it can be marked authentic, and takes
  // one only once. After that it is no longer anonymous, so another login on it is refused.
  EXPECT_EQ(NCSetConnectionAuthentic(handle), ERR_INVALID_IDENTITY);
  EXPECT_EQ(NCSetConnectionIdentity(handle, alice.handle + 1), ERR_INVALID_IDENTITY);
  EXPECT_EQ(NCSetConnectionIdentity(handle, alice.handle), 0);
  EXPECT_EQ(NCSetConnectionIdentity(handle, alice.handle), ERR_INVALID_CONN_HANDLE);
  EXPECT_EQ(connectionUses(alice), 1U);
  EXPECT_EQ(NCSetConnectionAuthentic(handle), 0);
  EXPECT_EQ(NCSetConnectionFlags(handle, 0, CONN_PRIVATE), 0);
  EXPECT_EQ(NCConnectionFlags(handle), CONN_HELD | CONN_AUTHENTICATED);
  EXPECT_EQ(NCSetConnectionForLogin(module(), handle), ERR_INVALID_CONN_HANDLE);
}

TEST_F(PoolTest, SessionKeysAreRandom) {
  Bytes keys[] = {Bytes(kSessionKeySize), Bytes(kSessionKeySize)};
  for (Bytes& key : keys) EXPECT_EQ(NCGenerateSessionKey(key.data()), 0);
  EXPECT_NE(keys[0], keys[1]);
}

TEST_F(PoolTest, OnlySomeFlagsCanBeChanged) {
  const ConnHandle handle = connect(server);
  EXPECT_EQ(NCSetConnectionFlags(handle, CONN_GSS_INTEGRITY, 0), ERR_INVALID_PARAMETER);
  EXPECT_EQ(NCSetConnectionFlags(handle, ~CONN_GSS_LEVEL, 0), 0);
  EXPECT_EQ(NCConnectionFlags(handle),
            CONN_HELD | CONN_HOST_DISCONNECTS | CONN_TLS_WANTED | CONN_HOST_TCB);
  EXPECT_EQ(NCMonitorConnection(handle), 0);
  // Clearing everything removes CONN_TLS_WANTED and CONN_HOST_TCB but not the other three. The GSS
  // bits in the mask are ignored while the connection has none; once confidentiality is on, asking
  // to clear it is an error.
  EXPECT_EQ(NCSetConnectionFlags(handle, 0, UINT32_MAX), 0);
  EXPECT_EQ(NCConnectionFlags(handle), CONN_HELD | CONN_HOST_DISCONNECTS | CONN_MONITORED);

  record(handle).flags |= CONN_GSS_CONFIDENTIALITY;
  EXPECT_EQ(NCSetConnectionFlags(handle, 0, CONN_GSS_CONFIDENTIALITY), ERR_INVALID_PARAMETER);
}

TEST_F(PoolTest, ParametersAreCopiedAtTheOpenAndThenTheConnectionsOwn) {
  ASSERT_EQ(NCSetTransportParm(TRANSPORT_TCP, PARM_RETRIES, 9), 0);
  const ConnHandle handle = connect(server);
  const auto retries = [&] {
    int32_t value = 0;
    EXPECT_EQ(NCGetConnectionParm(handle, PARM_RETRIES, &value), 0);
    return value;
  };
  // The connection keeps the 9 it copied when it was opened. Setting its own value to 0 makes it
  // take the transport's current one, by now 4.
  ASSERT_EQ(NCSetTransportParm(TRANSPORT_TCP, PARM_RETRIES, 4), 0);
  EXPECT_EQ(retries(), 9);
  EXPECT_EQ(NCSetConnectionParm(handle, PARM_RETRIES, 0), 0);
  EXPECT_EQ(retries(), 4);

  int32_t value = 0;
  EXPECT_EQ(NCSetConnectionParm(handle, PARM_OPEN_SOCKETS, 1), ERR_INVALID_REQUEST);
  EXPECT_EQ(NCGetConnectionParm(handle, PARM_COUNT, &value), ERR_INVALID_REQUEST);
  NCClearOutgoingConnections(false);
  EXPECT_EQ(NCGetConnectionParm(handle, PARM_RETRIES, &value), ERR_TRANSPORT_FAILURE);
}

TEST_F(PoolTest, AddressIsGivenWholeOrNotAtAll) {
  for (const TransportType transport : {TRANSPORT_TCP, TRANSPORT_TCP6}) {
    const ConnHandle handle = connect(server, {transport});
    const Bytes expected = server.address(transport);
    Bytes address(expected.size());
    TransportType type = 0;
    uint32_t length = 0;
    // The buffer is one byte short, 5 for the 6 bytes of a TCP address. The call leaves it
    // untouched but reports the length needed, which the second call passes as its size.
    EXPECT_EQ(NCGetConnectionTransport(handle, &type, size32(address) - 1, &length, address.data()),
              ERR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(address, Bytes(expected.size()));
    EXPECT_EQ(NCGetConnectionTransport(handle, &type, length, &length, address.data()), 0);
    EXPECT_EQ(type, transport);
    EXPECT_EQ(address, expected);
  }
}

TEST_F(PoolTest, FailureCondemnsTheAddressAndItsOtherConnections) {
  const Wish anew{.flags = CONNECT_NEVER_REUSE};
  const WrqServer other;
  const ConnHandle elsewhere = connect(other, {.flags = CONN_LOCAL});
  release(connect(server, anew));
  NCClearOutgoingConnections(true);
  const ConnHandle held = connect(server, anew);
  const auto fail = [&] {
    const ConnHandle victim = connect(server, anew);
    server.faultNext(faults::cut());
    EXPECT_EQ(ask(victim).result, ERR_TRANSPORT_FAILURE);
    release(victim);
  };

  // Here the failure costs only the victim. The address is not condemned either, or the second
  // fail() could not connect. Still open are elsewhere, held and the idle connection released
  // above.
  NCSetDisableBAC(BAC_CLOSE);
  fail();
  EXPECT_FALSE(broken(held));
  EXPECT_EQ(openConnections(), 3);

  // Now the failure breaks held and ends the idle connection. The count of 2 is elsewhere and
  // held, which stays in the table until its holder lets go.
  NCSetDisableBAC(BAC_OPEN);
  fail();
  EXPECT_TRUE(broken(held));
  EXPECT_EQ(openConnections(), 2);
  EXPECT_TRUE(echoes(elsewhere));

  EXPECT_EQ(tryConnect(server), ERR_TRANSPORT_FAILURE);
  const ConnHandle revived = connect(server, {.flags = CONNECT_DESPITE_BAD_ADDRESS});
  EXPECT_FALSE(knownBad(server));

  EXPECT_EQ(NCClearAddressConns(TRANSPORT_TCP, 6, server.address().data()), 0);
  EXPECT_TRUE(broken(revived));
  EXPECT_FALSE(broken(elsewhere));
  EXPECT_FALSE(knownBad(server));
}

TEST_F(PoolTest, ClosedIdentityTakesItsConnectionsAlong) {
  const Identity alice = addIdentity();
  // Without CONNECT_NEVER_REUSE the second connect and release would get the same idle connection
  // again, leaving one to destroy instead of two.
  const Wish wish{.flags = CONNECT_NEVER_REUSE, .identity = alice.index};
  const ConnHandle anonymous = connect(server);
  const ConnHandle held = connect(server, wish);
  release(connect(server, wish));
  release(connect(server, wish));

  NCCloseIdentity(alice.handle);
  EXPECT_EQ(server.requests(WrqType::Destroy).size(), 2U);
  // A held connection is not destroyed under its holder. It is marked unusable, and its Destroy,
  // the third, follows on release.
  EXPECT_EQ(NCConnectionFlags(held), CONN_HELD | CONN_UNUSABLE | CONN_IDENTITY_WITHDRAWN);
  int32_t identity = 0;
  EXPECT_EQ(NCGetConnectionIdentity(held, &identity), ERR_TRANSPORT_FAILURE);
  EXPECT_EQ(identity, kNoIdentity);
  release(held);
  EXPECT_EQ(server.requests(WrqType::Destroy).size(), 3U);
  EXPECT_TRUE(echoes(anonymous));
}

TEST_F(PoolTest, DepartingModuleGivesBackEveryUse) {
  const ConnHandle staying = connect(server, {.module = module(2)});
  // The first two join the connection of module 2 and are one handle with two uses; the UDP one is
  // separate. The trace counts uses, so it says 3 for two connections.
  const ConnHandle leaving[] = {connect(server), connect(server), connect(server, {TRANSPORT_UDP})};
  const TraceCapture trace;
  EXPECT_EQ(NCEndOfModuleNotification(module()), 0);
  EXPECT_THAT(trace.text(), testing::HasSubstr("Module 1 unloaded with 3 connections open"));
  for (const ConnHandle handle : leaving) EXPECT_EQ(NCConnectionFlags(handle), 0U);
  EXPECT_TRUE(echoes(staying));
}

TEST_F(PoolTest, ConnectsToTheHostsOwnServer) {
  static std::vector<int32_t> calls;
  const auto connectLocal = [](uint32_t flags, ConnHandle& handle) {
    return NCConnect(module(), flags, kNoIdentity, 0, 0, nullptr, &handle);
  };
  ConnHandle handle = 0;
  EXPECT_EQ(connectLocal(0, handle), ERR_NO_REFERRALS);
  makeServerLocal();
  ASSERT_EQ(connectLocal(0, handle), 0);
  EXPECT_EQ(NCConnectionFlags(handle), CONN_HELD | CONN_LOCAL);
  EXPECT_EQ(connect(server), handle);

  NCSetMarkVhubConnectionLocal([](int32_t number) { calls.push_back(number); });
  NCSetLocalSetConnectionTCB([](int32_t number) { calls.push_back(-number); });
  ConnHandle attached = 0;
  // CONN_HOST_TCB keeps this from sharing handle, so it opens a connection of its own. The marker
  // hook runs before the TCB hook, which stores the number negated to tell the two apart.
  ASSERT_EQ(connectLocal(CONN_HOST_TCB | CONN_HOST_MARKER, attached), 0);
  EXPECT_EQ(NCConnectionFlags(attached), CONN_HELD | CONN_LOCAL | CONN_HOST_TCB | CONN_HOST_MARKER);
  const int32_t number = server.lastRequest().connection;
  EXPECT_THAT(calls, ElementsAre(number, -number));

  CheckForLocalShortCut(number);
  EXPECT_TRUE(broken(attached));
  EXPECT_TRUE(echoes(handle));
  NCSetMarkVhubConnectionLocal(nullptr);
  NCSetLocalSetConnectionTCB(nullptr);
}

TEST_F(PoolTest, LocalOnlyConnectionEndsWithItsLastHandle) {
  static std::vector<int32_t> disconnected;
  NCSetDisconnectInternalConn([](int32_t number, int32_t) { disconnected.push_back(number); });
  const auto allocate = [](int32_t number, uint32_t flags = CONN_HOST_DISCONNECTS) {
    ConnHandle handle = 0;
    EXPECT_EQ(NCAllocLocalOnlyConn(number, module(), CONN_LOCAL | flags, kNoIdentity, &handle), 0);
    return handle;
  };
  ConnHandle handle = 0;
  EXPECT_EQ(NCAllocLocalOnlyConn(7, nullptr, CONN_LOCAL, kNoIdentity, &handle), ERR_INVALID_TASK);
  EXPECT_EQ(NCAllocLocalOnlyConn(7, module(), 0, kNoIdentity, &handle), ERR_INVALID_REQUEST);

  const ConnHandle first = allocate(7, 0);
  const ConnHandle last = allocate(7, CONNECT_NEVER_REUSE);
  EXPECT_EQ(allocate(7), last);
  int32_t number = 0;
  uint32_t usable = 0;
  EXPECT_EQ(NCGetConnectionInfo(last, &number, nullptr, nullptr, &usable), 0);
  EXPECT_EQ(number, 7);
  EXPECT_GT(usable, 64512U);
  checkConnections();

  const ConnHandle cleared = allocate(8);
  CheckForLocalShortCut(8);
  // The hook stays silent through all four releases. Two calls returned last, so it has two uses
  // and the loop gives back just one; the release after the loop gives back the other and reports
  // number 7.
  for (const ConnHandle use : {first, cleared, allocate(0), last}) release(use);
  EXPECT_THAT(disconnected, ElementsAre());
  release(last);
  EXPECT_THAT(disconnected, ElementsAre(7));
  NCSetDisconnectInternalConn(nullptr);
}

TEST_F(PoolTest, ThreadsShareAndBreakConnections) {
  checkerPeriodMs = 1;
  restart();
  ASSERT_EQ(NCSetTransportParm(TRANSPORT_TCP, PARM_MAX_CONNECTIONS, 6), 0);
  std::atomic<int> packets = 0;
  WrqServer shaky{{.record = false}};
  shaky.faultAlways([&](WrqConnection& connection, const WrqRequest&, const Bytes& reply) {
    ++packets % 97 == 0 ? connection.cut() : connection.send(reply);
  });
  const Bytes address = shaky.address();

  // Handles pass between threads, so that one may be released while another uses it.
  std::atomic<ConnHandle> latest = VTX_NO_HANDLE;
  // The handle passed in is the one published last, which may already be released or belong to
  // another thread. The module notification ends the uses of module 1 while threads 0, 3 and 6
  // work with it.
  const std::function<void(ConnHandle)> disturbances[] = {
      [](ConnHandle) { NCClearOutgoingConnections(false); },
      [&](ConnHandle) { NCClearAddressConns(TRANSPORT_TCP, 6, address.data()); },
      [](ConnHandle) { _NCEndofModuleNotification(module(1)); },
      [](ConnHandle) { secondsUp += 100, NCTimeoutConnections(); },
      [](ConnHandle) { NCConnectionInfoToCB([](auto, auto) { return 0; }, nullptr, 0); },
      [](ConnHandle handle) { NCSetConnectionParm(handle, PARM_TIMEOUT_CEILING, 50000); },
      [](ConnHandle handle) { NCSetSessionKey(handle, "12345678"); },
      [](ConnHandle handle) { NCSetConnectionFlags(handle, 0, CONN_TLS_WANTED); },
      [](ConnHandle handle) { NCGetResolveTimer(handle); },
      [](ConnHandle handle) {
        const Identity passing = addIdentity();
        NCSetConnectionIdentity(handle, passing.handle);
        NCCloseIdentity(passing.handle);
      },
      [&](ConnHandle) {
        int32_t cost = 0;
        NCGetTransportCost(TRANSPORT_TCP, 6, address.data(), &cost);
      },
  };

  std::atomic<int> answered = 0;
  const auto work = [&](uint32_t thread) {
    // Seeds start at 1 because minstd_rand turns a seed of 0 into 1, which would give threads 0
    // and 1 the same sequence.
    std::minstd_rand random{thread + 1};
    for (uint32_t round = 0; round < 150; ++round) {
      ConnHandle own = VTX_NO_HANDLE;
      tryConnect(shaky, {.flags = CONNECT_DESPITE_BAD_ADDRESS, .module = module(1 + thread % 3)},
                 &own);
      // Publishes its own handle and takes the one another thread left, so a connection is used
      // from two sides. The first exchange yields VTX_NO_HANDLE.
      for (const ConnHandle handle : {own, latest.exchange(own)}) {
        const Bytes payload = Bytes{}.u32(thread).u32(round);
        const Answer answer = ask(handle, payload);
        answered += answer.result == 0;
        // A reply must carry this thread and round, which shows that replies do not get mixed up.
        // Failures are allowed, but only these two and without data.
        EXPECT_THAT(answer, testing::AnyOf(Answer{0, payload}, Answer{ERR_TRANSPORT_FAILURE, {}},
                                           Answer{ERR_INVALID_CONN_HANDLE, {}}));
      }
      if (random() % 3 == 0) disturbances[random() % std::size(disturbances)](latest);
      NCDisconnect(own, kNoIdentity, random() % 8 == 0);
    }
  };
  {
    std::vector<std::jthread> threads;
    for (uint32_t thread = 0; thread < 8; ++thread) threads.emplace_back(work, thread);
  }
  // Of 8 * 150 * 2 = 2400 requests some must succeed, or the test would pass on failures alone.
  EXPECT_GT(answered, 100);
  EXPECT_THAT(shaky.violations(), ElementsAre());

  NCClearOutgoingConnections(false);
  EXPECT_TRUE(eventually([&] { return openConnections() == 0 && shaky.openConnections() == 0; }));
  checkerPeriodMs = 60'000;
}

}  // namespace
}  // namespace vtx::test
