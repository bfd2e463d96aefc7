/*
 * Tests two tables kept per server address: the interactions, which record when and how often a
 * server connected, answered or failed, and the resolve times, from which the cost of choosing an
 * address is worked out. Interaction tests feed events under a settable clock and compare the
 * reports byte for byte. Cost tests start and end measurements, shifting the stored times between
 * the two. Both tables are also used by several threads at once.
 */
#include <thread>

#include <gmock/gmock.h>

#include "comm/connection/costs.h"
#include "comm/statistics/interaction_reports.h"
#include "comm/transport/address_types.h"
#include "comm/transport/bad_address_cache.h"
#include "dsutil/net/port_ip.h"
#include "platform/ovp/errors.h"
#include "tests/comm/tables_fixture.h"
#include "tests/support/trace_capture.h"

namespace vtx::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

class Interactions : public TablesTest {
 protected:
  // Each call also adds a user to the entry, which UpdateInActiveIntr takes away again.
  static INTERACTION_T* attempt(const Bytes& address, TransportType type = TRANSPORT_TCP) {
    OVP_AddrBuf_t socketAddress{};
    socketAddress.any.sa_family = AddrTypeToAF(type);
    PortIPbufToSockaddr(AddrTypeToAF(type), size32(address), address.data(), &socketAddress.any);
    return NewServerInteraction(&socketAddress, type);
  }

  static std::vector<Bytes> addresses() {
    uint32_t count = 0;
    // The first call, without a buffer, just asks for the count that sizes the second.
    NCGetInteractionInfo(nullptr, &count);
    std::vector<NCInteractionInfo> records(count);
    NCGetInteractionInfo(records.data(), &count);
    std::vector<Bytes> found;
    for (const auto& record : records) found.emplace_back(record.address, record.addressLength);
    return found;
  }

  struct Report {
    int32_t error;
    uint32_t count;
    Bytes bytes;
  };

  // The sorted report, or with a position the continued one.
  static Report report(uint32_t* position, uint32_t count, uint32_t fields, uint32_t size) {
    // Filled with 0xff so that a byte counted in the size but never written shows up in the
    // comparison.
    Bytes bytes(size, 0xff);
    const int32_t error =
        position == nullptr ? NCGetInteractionTable(&count, fields, bytes.data(), &size)
                            : NCReadInteractionTable(position, &count, fields, bytes.data(), &size);
    return {error, count, bytes.slice(0, size)};
  }

  // Sixteen bytes: four of type, four of length, six of address and two of padding. A requested
  // field of four bytes makes it 20.
  static Bytes entry(uint32_t number) {
    return Bytes{}.u32(TRANSPORT_TCP).counted(server(number)).align();
  }
};

TEST_F(Interactions, HaveOneEntryPerAddressWithTheLatestFirst) {
  const Bytes ipv6 = pattern(18);
  INTERACTION_T* first = attempt(server(1));
  INTERACTION_T* second = attempt(ipv6, TRANSPORT_TCP6);
  attempt(server(2));
  // The transport is part of the key, so the same address over UDP is an entry of its own.
  EXPECT_NE(attempt(server(1), TRANSPORT_UDP), first);
  EXPECT_EQ(attempt(server(1)), first);
  EXPECT_THAT(addresses(), ElementsAre(server(1), server(1), server(2), ipv6));
  EXPECT_EQ(attempt(ipv6, TRANSPORT_TCP6), second);
  EXPECT_THAT(addresses(), ElementsAre(ipv6, server(1), server(1), server(2)));
}

TEST_F(Interactions, RecordTimesAndCounts) {
  INTERACTION_T* tracked = attempt(server(1));
  attempt(server(2));
  for (const int32_t event : {INTERACTION_FAILED, INTERACTION_CONNECTED, INTERACTION_ANSWERED,
                              INTERACTION_ANSWERED, INTERACTION_FAILED}) {
    secondsUp += 10;
    UpdateTimeStat(tracked, event);
  }
  secondsUp = 1000;
  // Events fall at 10 to 50 seconds. Connected at 20, last failed at 50 and last answered at 40
  // are given with the boot time added, whatever the clock says now. Connecting counts as a
  // success beside the two answers, which makes three; two failures and one connection follow.
  EXPECT_EQ(report(nullptr, 1, 0x7f, 99).bytes,
            entry(1).words({kBootTime + 20, kBootTime + 50, kBootTime + 40, 3, 2, 1}));
  EXPECT_EQ(report(nullptr, 0, INTERACTION_FAILURES, 40).bytes,
            entry(1).u32(2).raw(entry(2)).u32(0));
  // One byte short of 2 * 20, this report fails as a whole and does not return the entry that
  // would fit.
  EXPECT_THAT(report(nullptr, 0, INTERACTION_FAILURES, 39),
              testing::FieldsAre(OVP_ERR_INSUFFICIENT_BUFFER, 0, Bytes{}));
}

TEST_F(Interactions, AgeOnlyWithoutUsers) {
  attempt(server(1));
  // Entered twice and released once, this address still has a user and so cannot age.
  UpdateInActiveIntr(attempt(server(1)));
  UpdateInActiveIntr(attempt(server(2)));
  secondsUp = 1;
  UpdateInActiveIntr(attempt(server(3)));
  secondsUp = 600;
  // Zero clears nothing. With 600, server 2 has been idle for exactly that long and goes, while
  // server 3 stays at 599.
  NCClearOldInteractions(0);
  NCClearOldInteractions(600);
  EXPECT_THAT(addresses(), ElementsAre(server(3), server(1)));

  uint32_t position = 0;
  EXPECT_EQ(report(&position, 1, 0, 99).bytes, entry(1));
  // The entry freed at position 1 is skipped, and the end of the table is told by VTX_NO_ID.
  EXPECT_EQ(report(&position, 1, INTERACTION_POSITION, 99).bytes, Bytes{}.u32(2).raw(entry(3)));
  EXPECT_EQ(position, VTX_NO_ID);
}

TEST_F(Interactions, AreReadAcrossBlocksInPiecesThatFit) {
  Bytes expected;
  for (uint32_t number = 0; number < 130; ++number) {
    attempt(server(number));
    // A position holds the place within a block of 128 in its low half and the block in its high
    // half: number 129 is place 1 of block 1.
    expected.u16(number % 128).u16(number / 128).raw(entry(number));
  }
  // Asks for 60 with ample space and gets the 50 at which the sorted report stops.
  EXPECT_EQ(report(nullptr, 60, 0, 9999).count, 50);

  Bytes read;
  for (uint32_t position = 0; position != VTX_NO_ID;) {
    // 1,010 bytes hold 50 entries of 20, so the 130 come in pieces of 50, 50 and 30, the second
    // crossing into the next block.
    const Report piece = report(&position, 0, INTERACTION_POSITION, 1010);
    ASSERT_EQ(piece.error, 0);
    ASSERT_EQ(piece.bytes.size(), 20 * piece.count);
    read.raw(piece.bytes);
  }
  EXPECT_EQ(read, expected);

  for (auto [position, size, error] :
       {std::tuple<uint32_t, uint32_t, int32_t>{0, 3, OVP_ERR_NO_MEMORY},
        {5, 15, OVP_ERR_INSUFFICIENT_BUFFER},
        {128, 99, ERR_INVALID_REQUEST},
        {256 << 16, 99, ERR_INVALID_REQUEST}})
    EXPECT_EQ(report(&position, 0, 0, size).error, error);
}

TEST_F(Interactions, AreDoneWithoutWhenNoEntryCanBeHad) {
  const FailingAllocation failure;
  EXPECT_EQ(attempt(server(1)), nullptr);
  // Callers pass on whatever they got from the attempt, so both calls must accept null.
  UpdateTimeStat(nullptr, INTERACTION_FAILED);
  UpdateInActiveIntr(nullptr);
  stop();
  EXPECT_EQ(attempt(server(1)), nullptr);
}

TEST_F(Interactions, AndResolveTimesAreSharedByThreads) {
  std::vector<std::jthread> threads;
  for (int thread = 0; thread < 4; ++thread) {
    threads.emplace_back([] {
      for (uint32_t round = 0; round < 100; ++round) {
        // Four threads with 50 rounds for each of the two addresses give 200 answers apiece.
        UpdateTimeStat(attempt(server(round % 2)), INTERACTION_ANSWERED);
        report(nullptr, 0, INTERACTION_SUCCESSES, 99);
        resolveCost(takeResolveTimes(TRANSPORT_TCP, server(round).data()));
      }
    });
  }
  // Joins the threads, after which the list can be walked without a lock.
  threads.clear();
  EXPECT_EQ(report(nullptr, 1, INTERACTION_SUCCESSES, 99).bytes, entry(1).u32(200));
  for (ResolveTimes* record = NCGetResolveTimesTable(); record != nullptr; record = record->next)
    EXPECT_EQ(record->connections, 4);
}

// The clock of these times cannot be set, so the tests move a record's times back instead, and
// allow for the seconds that may pass meanwhile.
class ResolveCosts : public TablesTest {
 protected:
  // Sets every value back to zero, so that none carries over into the next test.
  ~ResolveCosts() override {
    for (int32_t setting = 0; setting < ARC_SETTING_COUNT; ++setting) NCSetARCValue(0, setting);
  }

  // Creates the record when it is first asked for and counts a connection with each call.
  static ResolveTimes& record(uint32_t number = 1) {
    return *takeResolveTimes(TRANSPORT_TCP, server(number).data());
  }
  static auto about(uint32_t value) {
    // The times are in milliseconds, so this allows for a minute.
    return testing::AllOf(testing::Ge(value), testing::Lt(value + 60'000));
  }
  bool begin() { return startMeasurement(record(), slot, flags); }

  uint32_t slot = 0;
  uint32_t flags = 0;
};

TEST_F(ResolveCosts, KeepTheirTimeSettingsInMilliseconds) {
  std::vector<int32_t> values;
  for (int32_t setting = -1; setting <= 7; ++setting) {
    // Settings 0 to 6 exist. Those from 1 to 3 are given in seconds and read back in milliseconds,
    // so 2 becomes 2000.
    EXPECT_EQ(NCSetARCValue(2, setting), setting < 0 || setting > 6 ? ERR_INVALID_REQUEST : 0);
    values.push_back(NCGetARCValue(setting));
  }
  EXPECT_THAT(values,
              ElementsAre(ERR_NOT_IMPLEMENTED, 2, 2000, 2000, 2000, 2, 2, 2, ERR_NOT_IMPLEMENTED));
}

TEST_F(ResolveCosts, WeighTripsWaitersAndLockTime) {
  NCSetARCValue(2, ARC_LOCK_WEIGHT);
  NCSetARCValue(10, ARC_WAITERS_WEIGHT);
  for (const uint32_t trip : {1'000'000, 3'000'000}) {
    ASSERT_TRUE(begin());
    // Moving the start back makes the trip appear to have lasted that long.
    record().startTimes[slot] -= trip;
    NCTimerEnd(slot, &record(), 3, 20);
    EXPECT_THAT(record().tripTimes[slot], about(trip));
    // Replaces the measured trip, which includes the test's own running time, by an exact 100 or
    // 300.
    record().tripTimes[slot] = trip / 10'000;
  }
  // The slot's measurement has already ended, so these values must not enter the cost.
  NCTimerEnd(slot, &record(), 99, 99);
  // Four times the average trip of 200, plus 3 waiters at 10 and a lock time of 20 at 2: 800 + 30
  // + 40.
  EXPECT_EQ(resolveCost(&record()), 870);
  EXPECT_EQ(resolveCost(&record(2)), 0);

  NCTimersReset();
  EXPECT_EQ(resolveCost(&record()), 0);
}

TEST_F(ResolveCosts, RiseWhileARequestIsOverdue) {
  record().tripTimes[9] = 1'000'000;
  ASSERT_TRUE(begin());
  EXPECT_EQ(resolveCost(&record()), 4'000'000);
  // The start now lies in the future. Taken as an unsigned difference, the time since then would
  // be enormous and so would the cost.
  record().startTimes[slot] += 1'000'000;  // the clock was set back
  EXPECT_EQ(resolveCost(&record()), 4'000'000);
  // Leaves the start 3,000,000 in the past, three times the usual trip, which doubles the cost.
  record().startTimes[slot] -= 4'000'000;
  EXPECT_THAT(resolveCost(&record()), about(8'000'000));
}

TEST_F(ResolveCosts, TimeThirtyRequestsAtOnceAndAskForServerInfoWhenDue) {
  for (uint32_t expected = 0; expected < 30; ++expected) {
    if (expected == 1) NCSetARCValue(600, ARC_SERVER_INFO_INTERVAL);
    if (expected == 1 || expected == 5) {
      // Just over the interval of 600 seconds, so server info is due. Asking for it renews the
      // time, which is why starts 2 to 4 do not ask.
      record().lastServerInfoRequest = record().lastStart - 601'000;
    }
    flags = 1;
    ASSERT_TRUE(begin());
    EXPECT_EQ(slot, expected);
    // The extra bit is added to the flags passed in, and the 1 is kept.
    EXPECT_EQ(flags, expected == 1 || expected == 5 ? 0x200001 : 1);
  }
  EXPECT_FALSE(begin());
  // Ending one measurement frees its slot, the only one the next start can take.
  NCTimerEnd(17, &record(), 0, 0);
  ASSERT_TRUE(begin());
  EXPECT_EQ(slot, 17);

  EXPECT_EQ(NCSetupTimeTracking(TRANSPORT_NAME, ""), nullptr);
  EXPECT_EQ(NCTimerStart(VTX_NO_HANDLE, &slot, &flags), nullptr);
}

TEST_F(ResolveCosts, AreListedOnlyWhileCostingIsOn) {
  record(1).tripTimes[0] = 25;
  record(2);
  // The second record has no trips and would cost nothing; its place in the bad address cache
  // gives it the high cost expected below.
  NCAddAddrToBAC(TRANSPORT_TCP, 6, server(2).data());
  const TraceCapture capture;
  NCDisplayTimerList();
  EXPECT_THAT(capture.text(), HasSubstr("ARC is currently disabled"));
  EXPECT_THAT(capture.text(), testing::Not(HasSubstr("tcp:")));

  NCSetARCValue(ARC_MODE_ON, ARC_MODE);
  NCDisplayTimerList();
  // The average trip of 25 counts four times, hence 100.
  EXPECT_THAT(capture.text(), testing::ContainsRegex("1 tcp:10.0.0.1:524\t +100 "));
  EXPECT_THAT(capture.text(), testing::ContainsRegex("2 tcp:10.0.0.2:524\t5000000 .* BAD ADDRESS"));
}

}  // namespace
}  // namespace vtx::test
