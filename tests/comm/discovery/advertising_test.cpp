/*
 * Checks that the services a server offers are registered with an SLP agent, renewed and withdrawn
 * at the right time. The SAP calls only record an offer and ask the host's scheduler for a run. A
 * function at the end takes the scheduler's place and notes the delay, and the tests carry out the
 * run themselves through runTask. What a run did is read from the calls and services of FakeSlp.
 * After SAExit offers are refused until SAInit is called again.
 */
#include "comm/discovery/advertising/advertising.h"

#include "comm/discovery/advertising/referrals.h"
#include "comm/discovery/advertising/sap_name.h"
#include "comm/discovery/advertising/settings.h"
#include "dsutil/host/hooks.h"
#include "dsutil/wire/referral.h"
#include "tests/comm/discovery/fake_slp.h"
#include "tests/comm/discovery/rnr_fixture.h"
#include "tests/support/trace_capture.h"

namespace vtx::test {
namespace {

using testing::HasSubstr;
using testing::IsEmpty;
using Delays = std::vector<uint32_t>;

// What the task has asked of the host's scheduler.
std::mutex delaysLock;
// Appended to under delaysLock, since one test makes its offers from a second thread.
Delays delays;

// A referral's bytes.
class Addresses : public Bytes {
 public:
  Addresses(std::initializer_list<std::pair<TransportType, Bytes>> addresses) {
    u32(size32(addresses));
    for (const auto& [type, bytes] : addresses) align().u32(type).counted(bytes);
  }
  // Points into this object and is valid only as long as the object lives; a temporary lasts to
  // the end of the call it is passed to.
  operator const Referral*() const { return reinterpret_cast<const Referral*>(data()); }
};

std::pair<TransportType, Bytes> tcp(uint8_t host) {
  return {TRANSPORT_TCP, hex("020c 0a0000").u8(host)};
}
std::pair<TransportType, Bytes> url(std::u16string_view text) {
  return {TRANSPORT_URL, Bytes{}.text(text)};
}
const std::pair<TransportType, Bytes> kIpx{TRANSPORT_IPX, hex("0102030405060708090a0b0c")};

const std::string kDirectory = "service:krtl.zelvor:///";
const std::string kBindery = "service:bindery.zelvor:///";

class Advertising : public RnrTest {
 protected:
  void SetUp() override {
    RnrTest::SetUp();
    ASSERT_EQ(SAInit(nullptr), 0);
    // Drops whatever SAInit asked for, so that a test sees just its own delays.
    delays.clear();
  }
  void TearDown() override {
    SAExit();
    DoLDAP = 1;
    RnrTest::TearDown();
  }

  static int32_t offerReplicas(std::vector<const char16_t*> names, uint8_t host = 1) {
    const Addresses addresses{tcp(host)};
    const std::vector<const Referral*> referrals(names.size(), addresses);
    // All names share one referral, which is gone when this function returns. The task runs later,
    // so the offer has to be copied by then.
    return SAPAdvertiseReplicas(size32(names), names.data(), referrals.data());
  }

  static void offerBindery(const char16_t* dn) {
    EXPECT_EQ(SAPSetBinderyState(1), 0);
    EXPECT_EQ(SAPSetServerName(dn), 0);
    EXPECT_EQ(SAPAdvertiseAddresses(Addresses{tcp(1)}), 0);
  }

  // The SLP calls of one run of the task.
  Lines runTask() {
    RNRAdvertise(nullptr);
    return slp.takeCalls();
  }

  Lines registered() const {
    Lines urls;
    for (const auto& service : slp.services) urls.push_back(service.first);
    return urls;
  }

  FakeSlp slp;
};

TEST_F(Advertising, RegistersEachKindOfServiceSoThatQueriesFindIt) {
  config.set("v2k.vtx.advertise-life-time", "600");
  slp.scopes = "east";
  const TraceCapture traced;
  offerBindery(u".CN=F(1)\\.\u00e9.O=org.T.");
  // Replaces the address given by offerBindery. The http URL is passed over, while the LDAP one
  // becomes a service of its own that carries the remaining addresses. In the replica list below,
  // the entry "no name" is skipped without an error.
  ASSERT_EQ(SAPAdvertiseAddresses(Addresses{url(u"http://web"), tcp(2), url(u"LDAP://host"), kIpx}),
            0);
  ASSERT_EQ(offerReplicas({u"\\T\\O=org", u"no name"}), 0);
  EXPECT_THAT(slp.calls, IsEmpty());

  const std::string bindery = kBindery + "F(1)\\.\xc3\xa9";
  EXPECT_EQ(runTask(), (Lines{"reg service:ldap:///host. 600", "reg " + bindery + " 600",
                              "reg " + kDirectory + "org.T. 600"}));
  const std::string addresses =
      "(svcaddr-ws=" + slpTcp(2) + ",6-2-1000-0102030405060708090a0b0c0000)";
  const std::string end = "(enabled-ws=TRUE),(scope=east)";
  EXPECT_EQ(slp.services["service:ldap:///host."],
            "(svcname-ws=host.)," + addresses +
                ",(svcid-ws=416F7072-C30B-11D3-8A73-00104BE30D1C),(version-ws=0-0),"
                "(vtx-version=0),(host-ws=host.)," +
                end);
  // The parentheses and the backslash of the name are written as \28, \29 and \5C in the
  // attributes, while the URL keeps them as they are.
  EXPECT_EQ(slp.services[bindery],
            "(svcname-ws=F\\281\\29\\5C.\xc3\xa9)," + addresses +
                ",(svcid-ws=000b0004-0000-0000-c000-000000000046),(version-ws=0-0),(host-ws=0)," +
                end);
  EXPECT_EQ(slp.services[kDirectory + "org.T."],
            "(svcname-ws=org.T.),(svcaddr-ws=" + slpTcp(1) +
                "),(svcid-ws=000b0278-0000-0000-c000-000000000046),(version-ws=0-0),"
                "(vtx version=0),(host-ws=0)," +
                end);
  EXPECT_THAT(traced.text(), HasSubstr("Start advertising KRTL (.org.T.) via SLP succeeded."));
  EXPECT_EQ(agentAddresses("T"), Lines{"9 020c0a000001"});
  // A run that succeeds asks for the next one after the life time, so that the registrations are
  // renewed.
  EXPECT_EQ(delays.back(), 600u);

  slp.calls.clear();
  DoLDAP = 0;
  EXPECT_EQ(runTask(), (Lines{"reg " + bindery + " 600", "reg " + kDirectory + "org.T. 600"}));
}

TEST_F(Advertising, WritesWhatSlpReservesInANameSoThatAnyAgentReadsIt) {
  const Addresses addresses{tcp(1)};
  for (const char reserved : std::string_view{",()=\\!<>~"}) {
    const std::string ours = std::string{"FS"} + reserved + "1";
    const std::string theirs = std::string{"FS"} + reserved + "2";
    const std::u16string name{ours.begin(), ours.end()};
    // One name is registered by the library and a similar one as another agent would do it. Each
    // side has to find what the other wrote, and the library also its own.
    ASSERT_EQ(RNRAdvertiseThruSLP(SERVICE_BINDERY, true, addresses, name.c_str()), 0);
    slp.addServer(theirs, slpTcp(2), "bindery.zelvor");

    EXPECT_EQ(binderyAddresses(ours.c_str()), Lines{"9 020c0a000001"}) << ours;
    EXPECT_EQ(slp.findByName(ours, "bindery.zelvor"), Lines{kBindery + ours}) << ours;
    EXPECT_EQ(binderyAddresses(theirs.c_str()), Lines{"9 020c0a000002"}) << theirs;
  }
}

TEST_F(Advertising, OnlyAChangeSchedulesTheTask) {
  EXPECT_EQ(SAPAdvertiseAddresses(nullptr), 0);
  EXPECT_EQ(SAPSetServerName(nullptr), 0);
  EXPECT_EQ(SAPSetServerName(u"no name"), ERR_ILLEGAL_DS_NAME);
  EXPECT_EQ(SAPAdvertiseAddresses(Addresses{{TRANSPORT_URL, hex("4100")}}), ERR_INVALID_REQUEST);
  EXPECT_THAT(delays, IsEmpty());

  SAPSetBinderyState(1);
  SAPSetBinderyState(2);
  SAPSetServerName(u".FS1.a.T.");
  SAPSetServerName(u".FS1.b.T.");
  offerReplicas({u".a.T.", u".b.T."});
  offerReplicas({u"\\T\\O=b", u".O=a.T."});
  // Three changes: the state switched on, the name FS1, and the replicas a.T. and b.T. State 2,
  // another context for FS1, and the same replicas in another order and spelling alter nothing
  // that is advertised. The parentheses make this three times 15, not a list of 3 and 15.
  EXPECT_EQ(delays, Delays(3, 15));
  offerReplicas({u".a.T.", u".b.T."}, 2);
  EXPECT_EQ(delays, Delays(4, 15));
}

TEST_F(Advertising, WithdrawsWhatWasAnnouncedThroughABurstOfChanges) {
  offerBindery(u".FS1.T.");
  offerReplicas({u".a.T."});
  runTask();

  offerReplicas({u".b.T."});
  SAPSetServerName(u".FS2.T.");
  offerReplicas({u".c.T."});
  SAPSetServerName(u".FS3.T.");
  // FS2 and b.T. were replaced before a run could announce them, so they appear nowhere. What has
  // to go is what the last run announced, a.T. and FS1.
  EXPECT_EQ(runTask(), (Lines{"dereg " + kDirectory + "a.T.", "dereg " + kBindery + "FS1",
                              "reg " + kBindery + "FS3 3600", "reg " + kDirectory + "c.T. 3600"}));

  SAPSetBinderyState(0);
  runTask();
  EXPECT_EQ(registered(), Lines{kDirectory + "c.T."});
}

TEST_F(Advertising, AChangeDuringARunIsNotLost) {
  offerBindery(u".FS1.T.");
  offerReplicas({u".a.T."});
  slp.interruption = [] { offerReplicas({u".b.T."}); };
  runTask();
  // No further run follows, so this one has to pick up the change made while it was under way.
  slp.interruption = [] { SAPSetServerName(u".FS2.T."); };
  runTask();
  EXPECT_EQ(registered(), (Lines{kBindery + "FS2", kDirectory + "b.T."}));
}

TEST_F(Advertising, KeepsUpWithChangesFromAnotherThread) {
  std::thread server{[] {
    for (int round = 0; round < 100; ++round) offerReplicas({round % 2 ? u".b.T." : u".a.T."});
  }};
  for (int round = 0; round < 100; ++round) runTask();
  server.join();
  // The last round is 99, which is odd and offers b.T. One more run after the join has to end up
  // there, however the two threads overlapped before.
  runTask();
  EXPECT_EQ(registered(), Lines{kDirectory + "b.T."});
}

TEST_F(Advertising, RetriesWithGrowingDelaysAndGivesUpOnAWithdrawal) {
  config.set("v2k.vtx.advertise-life-time", "300");
  offerReplicas({u".a.T."});
  delays.clear();
  // A failed registration is tried again after 60 seconds; the success that follows asks for the
  // usual 300.
  slp.failures = {{"reg", -19}};
  runTask();
  slp.failures.clear();
  runTask();
  EXPECT_EQ(delays, (Delays{60, 300}));

  offerReplicas({u".b.T."});
  delays.clear();
  slp.failures = {{"dereg", -19}};
  const TraceCapture traced;
  for (uint32_t attempt = 0; attempt < 5; ++attempt)
    EXPECT_EQ(runTask(), Lines{"dereg " + kDirectory + "a.T."});
  EXPECT_EQ(runTask(), Lines{"reg " + kDirectory + "b.T. 300"});
  // The wait doubles from 60 but stops at 300 instead of 480. After five failures the withdrawal
  // is dropped and b.T., held back until then, is registered, which accounts for the sixth delay.
  EXPECT_EQ(delays, (Delays{60, 120, 240, 300, 300, 300}));
  EXPECT_THAT(traced.text(), HasSubstr("SLP DeRegister returned error -19"));
  EXPECT_THAT(traced.text(), HasSubstr("SLP Deregister url " + kDirectory + "a.T. failed"));
}

TEST_F(Advertising, TheStopWithdrawsEverythingAndARestartAdvertisesAgain) {
  offerBindery(u".FS1.T.");
  offerReplicas({u".a.T."});
  runTask();
  offerReplicas({u".b.T."});
  delays.clear();
  slp.interruption = [] { EXPECT_EQ(SAPSetServerName(u".FS2.T."), ERR_OS_ERROR); };
  SAExit();
  // The calls include those of SAExit itself. The replica b.T. is withdrawn as well, although no
  // run had registered it.
  EXPECT_EQ(runTask(), (Lines{"dereg " + kDirectory + "a.T.", "dereg " + kBindery + "FS1",
                              "dereg " + kDirectory + "b.T."}));
  EXPECT_EQ(offerReplicas({u".c.T."}), ERR_OS_ERROR);
  EXPECT_THAT(delays, IsEmpty());

  ASSERT_EQ(SAInit(nullptr), 0);
  EXPECT_EQ(offerReplicas({u".c.T."}), 0);
  EXPECT_EQ(runTask(), Lines{"reg " + kDirectory + "c.T. 3600"});
}

TEST_F(Advertising, AChangeWithoutMemoryChangesNothing) {
  const auto untilItWorks = [&](auto change) {
    runTask();
    const auto before = slp.services;
    // Each round lets one more allocation succeed before the failure, so the failure moves through
    // the change until the change gets through. After a failure the run may only renew, and the
    // services must be as before.
    for (size_t successes = 0;; ++successes) {
      {
        const FailingAllocation failure{successes};
        const int32_t error = change();
        ASSERT_EQ(error, failure.happened() ? ERR_INSUFFICIENT_MEMORY : 0);
        if (error == 0) return;
      }
      EXPECT_THAT(runTask(), testing::Each(testing::StartsWith("reg ")));
      EXPECT_EQ(slp.services, before);
    }
  };
  SAExit();
  untilItWorks([] { return SAInit(nullptr); });
  offerBindery(u".FS1.T.");
  offerReplicas({u".a.T."});
  untilItWorks([] { return offerReplicas({u".b.T.", u".c.T."}); });
  untilItWorks([] { return SAPSetServerName(u".FS2.T."); });
  untilItWorks([] { return SAPAdvertiseAddresses(Addresses{tcp(2), url(u"ldap://host")}); });
}

TEST_F(Advertising, RefusesANameThatDoesNotFit) {
  const Addresses addresses{tcp(1)};
  const auto advertise = [&](const std::u16string& name) {
    return RNRAdvertiseThruSLP(SERVICE_BINDERY, true, addresses, name.c_str());
  };
  // The euro sign takes 3 bytes in UTF-8. The 768 bytes of 256 signs fit; 769 and 771 do not.
  EXPECT_EQ(advertise(std::u16string(256, u'\u20ac') + u"x"), ERR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(advertise(std::u16string(257, u'\u20ac')), ERR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(AdvertiseThruSLP(0, 0, SERVICE_LDAP, std::string(2048, 'x').c_str(), nullptr, nullptr),
            ERR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(RNRAdvertiseThruSLP(SERVICE_BINDERY, true, Addresses{}, u"FS1"), 0);
  EXPECT_THAT(slp.calls, IsEmpty());
  EXPECT_EQ(advertise(std::u16string(256, u'\u20ac')), 0);
}

TEST_F(Advertising, KeepsTheDefaultSapName) {
  const auto name = [](uint32_t size = 64) {
    std::string text(size, 'x');
    EXPECT_EQ(SAPGetDefaultSAPName(size, text.data()), 0);
    return text.substr(0, text.find('\0'));
  };
  const std::string padded = "MYTREE" + std::string(26, '_');
  ASSERT_EQ(SAPSetDefaultSAPName(u".CN=FS1.O=org.MyTree."), 0);
  // Too long by one character for the 32 of a tree name; the name set before has to survive.
  EXPECT_NE(SAPSetDefaultSAPName((u"." + std::u16string(33, u'T') + u".").c_str()), 0);
  EXPECT_EQ(name(), padded);
  EXPECT_EQ(name(4), "MYT");
  EXPECT_EQ(SAPGetDefaultSAPName(0, nullptr), ERR_INSUFFICIENT_BUFFER);

  // The first five characters lie at the ends of the alphabet's three runs.
  const Addresses withIpx{tcp(1), {TRANSPORT_IPX, hex("9a0db1f8 07060708090a 0b0c")}};
  const Bytes text = hex("5a80a9c0faa5a64348528dd3a541");
  SAPAdvertiseAddresses(withIpx);
  EXPECT_EQ(name(), padded + std::string(text.begin(), text.end()));
  EXPECT_EQ(SAPSetDefaultSAPName(nullptr), 0);
  EXPECT_EQ(name(), "");

  char out[32];
  Bytes node(12, 0xff);
  EXPECT_EQ(InitIPXAddress(withIpx, out, node.data()), 0);
  EXPECT_EQ(node, hex("9a0db1f8 07060708090a 0000"));
  EXPECT_EQ(InitIPXAddress(Addresses{tcp(1)}, out, nullptr), ERR_INVALID_TRANSPORT);
  EXPECT_EQ(DNToSAPName((u".o.a&" + std::u16string(30, u'b') + u".").c_str(), out), 0);
  // The & is written as ^&, so 3 characters are used and 29 of the 30 letters b fit. All 32 bytes
  // are filled, with no terminator.
  EXPECT_EQ(std::string(out, sizeof out), "A^&" + std::string(29, 'B'));
}

TEST(AdvertisedReferral, IsFilteredAndSearched) {
  const Addresses all{url(u"http://web"), tcp(1), {TRANSPORT_IP, hex("0a000001")}, kIpx, tcp(2)};
  const Owned<Referral> filtered{SAPFilterReferral(all)};
  EXPECT_EQ(Bytes(filtered.get(), SizeOfReferral(filtered.get())),
            Bytes(Addresses{tcp(1), kIpx, tcp(2)}));
  EXPECT_EQ(SAPFilterReferral(nullptr), nullptr);

  Bytes address(6);
  // One byte less than the IPX address needs. The later TCP search returns the first of the two
  // and sets the length to 6.
  uint32_t length = 11;
  EXPECT_EQ(AddressFromReferral(all, TRANSPORT_IPX, &length, nullptr), ERR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(AddressFromReferral(all, TRANSPORT_UDP, &length, nullptr), ERR_NO_SUCH_ENTRY);
  EXPECT_EQ(AddressFromReferral(all, TRANSPORT_TCP, &length, address.data()), 0);
  EXPECT_EQ(length, 6u);
  EXPECT_EQ(address, tcp(1).second);

  EXPECT_EQ(GetLDAPHostName(all, nullptr), ERR_INVALID_TRANSPORT);
  EXPECT_EQ(GetLDAPHostName(Addresses{url(u"ldap://" + std::u16string(259, u'x'))}, nullptr),
            ERR_INSUFFICIENT_BUFFER);
}

}  // namespace
}  // namespace vtx::test

// The program is linked so that the library's calls to the host's scheduler arrive here.
extern "C" void __wrap_BKScheduleTask(uint32_t seconds, BKTask task, void* /*argument*/) {
  const std::lock_guard lock{vtx::test::delaysLock};
  // The task is not run here, so each test decides when it runs. Requests for other tasks are
  // ignored.
  if (task == RNRAdvertise) vtx::test::delays.push_back(seconds);
}
