/*
 * Starts and stops the library in nested, repeated, concurrent and failing ways and checks what
 * each way leaves behind: memory blocks, contexts, connections, signal handlers and trace files.
 * The tests share a fixture that asks the library itself, through a throwaway context, whether it
 * is running, and that demands a stopped library at the end. A successful DDSInit therefore needs
 * a DDSExit before its test returns. The tests of the default address set the configuration first,
 * because the address is chosen during the start.
 */
#include "vtx/library.h"

#include <atomic>
#include <csignal>
#include <regex>

#include <gmock/gmock.h>

#include "comm/transport/bad_address_cache.h"
#include "config/store/store.h"
#include "dsutil/host/hooks.h"
#include "dsutil/trace/trace.h"
#include "tests/support/library_fixtures.h"
#include "vtx/ping.h"
#include "vtx/server_info.h"

namespace vtx::test {
namespace {

using testing::HasSubstr;

// The grace periods that the library has taken.
std::atomic<int> graceWaits{0};

extern "C" void __real_SYSleepWithDelay();
// The linker routes calls of SYSleepWithDelay here. Each is counted and then passed on, so the
// wait itself still takes place.
extern "C" void __wrap_SYSleepWithDelay() {
  ++graceWaits;
  __real_SYSleepWithDelay();
}

// Begins with the library stopped, and must end so.
class StartTest : public LibraryTest {
 protected:
  void SetUp() override {}
  void TearDown() override {
    EXPECT_FALSE(started());
    LibraryTest::TearDown();
  }

  // A context can be created only while the library runs, so the attempt is the answer. The probe
  // begins as VTX_NO_HANDLE to give the free a defined argument when nothing was created.
  static bool started() {
    ContextHandle probe = VTX_NO_HANDLE;
    const bool created = DDCCreateContext(module(), &probe) == 0;
    DDCFreeContext(probe);
    return created;
  }

  // The type and the bytes of the default address that a start chooses; empty for none.
  static Bytes chosenAddress() {
    EXPECT_EQ(DDSInit(module()), 0);
    TransportType type = 0;
    uint32_t length = 0;
    Bytes address(ADDRESS_SIZE_PORT_IPV6);
    const bool found = DDCGetDefaultAddress(&type, address.size(), &length, address.data()) == 0;
    // Clears the choice before the stop, so that an address found for one case cannot pass for the
    // result of the next.
    EXPECT_EQ(DDCSetDefaultAddress(type, 0, nullptr), 0);
    DDSExit();
    return found ? Bytes{}.u8(type).raw(address.slice(0, length)) : Bytes{};
  }

  // Four bytes of hex mean IPv4, more mean IPv6. tcp(1524, "7f000002") gives the type byte, then
  // 05 f4, then 7f 00 00 02.
  static Bytes tcp(uint16_t port, std::string_view host) {
    const Bytes bytes = hex(host);
    return Bytes{}.u8(bytes.size() == 4 ? TRANSPORT_TCP : TRANSPORT_TCP6).be16(port).raw(bytes);
  }

  // The host's own server cannot be told, so the preferred one counts.
  void prefer(const std::string& server) {
    config.set("v2k.server.interfaces", std::string(300, '.'));
    config.set("v2k.vtx.preferred-server", server);
  }
};

TEST_F(StartTest, CountsItsUsers) {
  // A stop without a start must not take the count of users below zero, or the start that follows
  // would not bring the library up.
  DDSExit();
  ASSERT_EQ(DDSInit(module()), 0);
  // A further start may come without a module; the module of the first start stays in force.
  ASSERT_EQ(DDSInit(nullptr), 0);
  EXPECT_EQ(DSModuleHandle(), module());
  DDSExit();
  EXPECT_TRUE(started());
  DDSExit();
  EXPECT_FALSE(started());
  DDSExit();

  ASSERT_EQ(DDSInit(module()), 0);
  EXPECT_TRUE(started());
  DDSExit();
}

TEST_F(StartTest, StartsAgainAfterAStopThatFreesWhatWasLeftOpen) {
  const ScriptedServer server;
  // Counted after the server was made, so its blocks belong to the baseline, and before the first
  // start, so every round must come back to this number.
  const ptrdiff_t blocks = liveBlocks();
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(DDSInit(module()), 0);
    context = newContext();
    ASSERT_EQ(connect(context, server), 0);
    uint32_t build = 0;
    EXPECT_EQ(DDCGetContextCompatInfo(context, nullptr, &build), 0);
    DDSExit();
    EXPECT_EQ(liveBlocks(), blocks);
    EXPECT_EQ(DDCPing(context, &build, nullptr, nullptr, nullptr, nullptr), ERR_INVALID_CONTEXT);
  }
  EXPECT_TRUE(eventually([&] { return server.openConnections() == 0; }));
}

TEST_F(StartTest, WaitsOnceForAllTheContextsThatWereLeftOpen) {
  const TempDir folder;
  const ScopedVariable sink{"DCLIENTDEBUG", folder / "trace"};
  const std::regex forgotten{
      "Context ([0-9a-f]{8}) still in use by module \\(\\w+\\) \\S+ when "
      "unloading\r\n"};
  // The grace period is one for the whole stop: none with no context left, one with a single
  // context, and still one with 40.
  for (const uint32_t left : {0, 1, 40}) {
    ASSERT_EQ(DDSInit(module()), 0);
    std::vector<std::string> slots;
    for (uint32_t i = 0; i < left; ++i) {
      char slot[9];
      // The trace names a context by the low 16 bits of its handle in eight digits: 0x00120003
      // would show as 00000003.
      std::snprintf(slot, sizeof slot, "%08x", newContext() & 0xFFFF);
      slots.emplace_back(slot);
    }
    const int before = graceWaits;
    DDSExit();
    EXPECT_EQ(graceWaits - before, left == 0 ? 0 : 1) << left;

    const std::string trace = readFile(folder / "trace");
    std::vector<std::string> traced;
    for (auto line = std::sregex_iterator(trace.begin(), trace.end(), forgotten);
         line != std::sregex_iterator{}; ++line)
      traced.push_back((*line)[1]);
    // The order counts too: the contexts are reported in the order in which they were created.
    EXPECT_EQ(traced, slots) << left;
    std::filesystem::remove(folder / "trace");
  }
}

TEST_F(StartTest, LeavesNothingBehindWhicheverAllocationFails) {
  const ptrdiff_t blocks = liveBlocks();
  size_t failures = 0;
  // Each round lets one more allocation through before the failure. If a start made three, rounds
  // 0 to 2 would meet the failure and round 3 would end the loop.
  for (size_t successes = 0;; ++successes) {
    const FailingAllocation failing{successes};
    const int32_t error = DDSInit(module());
    // Read before the stop, so that only the start's allocations count. The error cannot end the
    // loop, since a start may succeed in spite of a failed allocation.
    const bool happened = failing.happened();
    if (error == 0) DDSExit();
    failures += error != 0;
    ASSERT_EQ(liveBlocks(), blocks) << "after " << successes;
    if (!happened) break;
  }
  EXPECT_GT(failures, 0U);
}

TEST_F(StartTest, LeavesTheStoreToItsOtherUsers) {
  // The test holds two uses of the store. The start and stop in between must return just what they
  // took, so the exits report 1 and then 0 left.
  ASSERT_EQ(CfgInit(nullptr, 0), 0);
  ASSERT_EQ(CfgInit(nullptr, 0), 0);
  ASSERT_EQ(DDSInit(module()), 0);
  DDSExit();
  EXPECT_EQ(CfgExit(), 1);
  EXPECT_EQ(CfgExit(), 0);
}

TEST_F(StartTest, ThreadsStartAndStopAtWill) {
  // The vector joins its threads when it goes, which is before TearDown checks that the library
  // has stopped.
  std::vector<std::jthread> threads;
  for (int count = 0; count < 4; ++count) {
    threads.emplace_back([] {
      for (int round = 0; round < 10; ++round) {
        ASSERT_EQ(DDSInit(module()), 0);
        EXPECT_TRUE(started());
        DDSExit();
      }
    });
  }
}

TEST_F(StartTest, IgnoresBrokenPipesUnlessTheProcessHandlesThem) {
  const sighandler_t own = [](int) {};
  for (const auto& [before, after] : {std::pair{SIG_DFL, SIG_IGN}, std::pair{own, own}}) {
    signal(SIGPIPE, before);
    ASSERT_EQ(DDSInit(module()), 0);
    DDSExit();
    // signal() returns the handler that it replaces, so this line reads what the start has left
    // and restores the default for the next pair. An ignored signal stays ignored after the stop.
    EXPECT_EQ(signal(SIGPIPE, SIG_DFL), after);
  }
}

TEST_F(StartTest, ClosesTheBadAddressCache) {
  ASSERT_EQ(DDSInit(module()), 0);
  const Bytes address = hex("02 0c 7f 00 00 09");
  NCSetDisableBAC(BAC_OPEN);
  NCAddAddrToBAC(TRANSPORT_TCP, address.size(), address.data());
  // The start has closed the cache, and BAC_OPEN does not undo that: the address just added is not
  // found.
  EXPECT_FALSE(NCAddressIsInBAC(TRANSPORT_TCP, address.size(), address.data()));
  DDSExit();
}

TEST_F(StartTest, OpensTheTraceFileAnewAtEachStart) {
  const TempDir folder;
  const ScopedVariable sink{"DCLIENTDEBUG", folder / "trace"};
  // The file is removed after each round, so "second" can be read only if the second start has
  // opened a new file.
  for (const char* word : {"first", "second"}) {
    ASSERT_EQ(DDSInit(module()), 0);
    trace(TAG_RSLV, TraceLevel::Detail, "%s", word);
    DDSExit();
    EXPECT_THAT(readFile(folder / "trace"), HasSubstr(word));
    std::filesystem::remove(folder / "trace");
  }
}

TEST_F(StartTest, TakesTheHostsOwnServerOrElseThePreferredOneAsTheDefault) {
  constexpr const char* kIPv6 = "20010db8 00000000 00000000 00000007";
  config.set("v2k.vtx.preferred-server", "127.9.9.9");
  config.set("v2k.server.interfaces", "127.0.0.2@1524");
  EXPECT_EQ(chosenAddress(), tcp(1524, "7f000002"));

  // The port follows a colon or an at sign and is 524 when missing or unreadable. A bare IPv6
  // address takes one only after the at sign, as its colons belong to the address.
  const std::pair<const char*, Bytes> cases[] = {
      {"127.0.0.3", tcp(524, "7f000003")},
      {"127.0.0.3:77", tcp(77, "7f000003")},
      {"127.0.0.3@78", tcp(78, "7f000003")},
      {"127.0.0.3:x", tcp(524, "7f000003")},
      {"[2001:db8::7]", tcp(524, kIPv6)},
      {"[2001:db8::7]:79", tcp(79, kIPv6)},
      {"2001:db8::7", tcp(524, kIPv6)},
      {"2001:db8::7@80", tcp(80, kIPv6)},
      {"", {}},
  };
  for (const auto& [server, address] : cases) {
    prefer(server);
    EXPECT_EQ(chosenAddress(), address) << server;
  }
}

TEST_F(StartTest, LooksPastLoopbackForANamedServer) {
  VTX_REQUIRE_NAMESPACE();
  const TempDir folder;
  // "short" has a loopback address of its own, but the first label of SHORT.example matches it
  // whatever the case, and that gives 10.0.0.2. "alone" has nothing but loopback.
  folder.write("hosts",
               "10.0.0.1 plain\n"
               "127.0.1.1 short\n"
               "10.0.0.2 SHORT.example\n"
               "127.0.1.2 alone\n");
  ASSERT_TRUE(layerOver("/etc", folder.path()));
  prefer("plain@1524");
  EXPECT_EQ(chosenAddress(), tcp(1524, "0a000001"));
  prefer("short");
  EXPECT_EQ(chosenAddress(), tcp(524, "0a000002"));

  prefer("alone");
  testing::internal::CaptureStderr();
  EXPECT_EQ(chosenAddress(), Bytes{});
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Could not set the preferred server alone"));

  // A name known only by loopback may take the address of an interface, but only of one that is
  // up: v0 counts after the second command, not after the first.
  ASSERT_EQ(std::system("ip link add v0 type veth && ip addr add 10.0.0.3 dev v0"), 0);
  EXPECT_EQ(chosenAddress(), Bytes{});
  ASSERT_EQ(std::system("ip link set v0 up"), 0);
  EXPECT_EQ(chosenAddress(), tcp(524, "0a000003"));
  umount("/etc");
}

}  // namespace
}  // namespace vtx::test
