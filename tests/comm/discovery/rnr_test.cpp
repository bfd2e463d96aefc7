/*
 * Tests the queries for trees, servers and addresses against a hosts file and an SLP network in
 * memory, and below them the parser of hosts lines and the text form of SLP addresses. `Rnr` gives
 * each test its own FakeSlp, whose `calls` show what was asked and whose `failures` make calls
 * fail. The `WithoutSlp` tests need a process in which the library has not been loaded, because
 * the search for it is not repeated.
 */
#include "comm/discovery/hosts_file.h"
#include "comm/discovery/slp/library.h"
#include "comm/discovery/slp/queries.h"
#include "comm/discovery/slp/registration.h"
#include "comm/discovery/slp/version.h"
#include "config/parameters.h"
#include "tests/comm/discovery/fake_slp.h"
#include "tests/comm/discovery/rnr_fixture.h"
#include "tests/support/trace_capture.h"

namespace vtx::test {
namespace {

using testing::HasSubstr;
using testing::IsEmpty;

const std::string kLoopback6 = "00000000000000000000000000000001";
const std::string kPadding(18, '0');

class Rnr : public RnrTest {
 protected:
  // Some tests switch the global UseUDP off, so it is set back for the next one. By now TearDown
  // has stopped the layer, and each handle must have been closed.
  ~Rnr() override {
    UseUDP = 1;
    EXPECT_EQ(slp.openHandles, 0);
  }

  void hosts(const std::string& text) { config.writeConfigFile("hosts.vtx", text); }

  // As a member it exists before SetUp runs, and thus before the layer can look for the library.
  FakeSlp slp;
};

TEST_F(Rnr, ParsesHostsLines) {
  // The bytes are type, port and 16 bytes of address, with 12 zero bytes after an IPv4 address.
  // Without a port it is 524, or 020c, and 1524 is 05f4. A '#' inside the name belongs to it, but
  // one after the address starts a comment.
  const std::tuple<const char*, const char*, std::string> entries[] = {
      {"MYTREE. 10.1.2.3\n", "MYTREE.", "09 020c 0a010203" + std::string(24, '0')},
      {" \tFS1\t10.1.2.4:1524#note", "FS1", "09 05f4 0a010204" + std::string(24, '0')},
      {"a#b ::1 more words\r\n", "a#b", "0b 020c" + kLoopback6},
      {"T. [::1]:1\r", "T.", "0b 0001" + kLoopback6},
  };
  char name[32];
  HostsFileAddress address;
  for (const auto& [line, expectedName, bytes] : entries) {
    ASSERT_EQ(ParseNSLine(line, name, &address), 0) << line;
    EXPECT_STREQ(name, expectedName);
    // The whole struct is compared, so the unused address bytes have to be zero too.
    EXPECT_EQ(Bytes(&address, sizeof address), hex(bytes)) << line;
  }
  // A line needs both a name and an address before any comment.
  for (const char* line : {"", " \n", " # T. 10.1.2.3", "T.", "T. \n", "T. #10.1.2.3"})
    EXPECT_EQ(ParseNSLine(line, name, &address), -1) << line;
}

// The hash of the two trees is 65 + 2 * 67 = 67 + 2 * 66 = 199, so telling names apart by hash
// alone would lose one. The tree of 33 characters is left out. A name with a final dot belongs to
// a tree, one without is a bindery.
TEST_F(Rnr, ListsTreesServersAndBinderiesOnceEach) {
  // AC and CB have the same hash.
  hosts("AC. 10.0.0.1\nCB. 10.0.0.2\nou.o.ac. 10.0.0.3\no.AC. 10.0.0.4\nO.AC. 10.0.0.5\n" +
        std::string(33, 'X') + ". 10.0.0.6\nFS1 10.0.0.7\nfs1 10.0.0.8\nFS2 10.0.0.9");
  EXPECT_EQ(agents(nullptr), (Lines{"AC", "CB"}));
  EXPECT_EQ(agents("c*"), Lines{"CB"});
  // A pattern with a dot lists servers instead of trees. "O.AC." differs from "o.AC." only in case
  // and is not repeated.
  EXPECT_EQ(agents("o.AC"), (Lines{"ou.o.ac.", "o.AC."}));
  // For names a 1 does not end the list, as it does for addresses.
  answer = 1;
  EXPECT_EQ(binderies("FS*"), (Lines{"FS1", "FS2"}));
  EXPECT_EQ(result, 0);
  EXPECT_THAT(slp.calls, IsEmpty());
}

// The line with the bad port is reported and skipped, and the search goes on.
TEST_F(Rnr, FindsAddressesInTheHostsFile) {
  hosts("bad.T. 10.0.0.9:port\nb.T. 10.0.0.1\nMYT. 10.0.0.2\nc.T. 10.0.0.3\nFS1 [::1]:1\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(binderyAddresses("fs1"), (Lines{"11 0001" + kLoopback6, "10 0001" + kLoopback6}));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Invalid host 10.0.0.9:port given in hosts.vtx file.\n");

  // The line matches at two levels of the name, "b.T." and "T.".
  UseUDP = 0;
  EXPECT_EQ(agentAddresses("a.b.T."), Lines(2, "9 020c0a000001"));
  // The padding is removed before the search. "MYT." was not found for the tree "T" above, though
  // its text ends in "T.".
  EXPECT_EQ(agentAddresses("MYT_____________________________*"), Lines{"9 020c0a000002"});
  EXPECT_THAT(slp.calls, IsEmpty());
}

TEST_F(Rnr, NeverMisreadsALongLine) {
  const auto endingAt = [](size_t length, const std::string& name, const std::string& host) {
    return name + std::string(length - name.size() - host.size(), ' ') + host;
  };
  hosts("#" + std::string(126, '-') + "TAIL 10.0.0.1\n" +                   //
        "NOTED 10.0.0.2 #" + std::string(5000, '-') + " TAIL 10.0.0.1\n" +  //
        endingAt(127, "FITS", "10.0.0.3") + " # note\n" +                   //
        endingAt(128, "CUT", "10.0.0.44") + "\n" +                          //
        endingAt(129, "CUT", "10.0.0.144") + "\nLAST 10.0.0.5");
  EXPECT_EQ(binderies("*"), (Lines{"NOTED", "FITS", "LAST"}));
}

TEST_F(Rnr, AsksTheSourcesInOrder) {
  slp.addServer("FAR.", slpTcp(1));
  slp.addServer("o.near.", slpTcp(2));
  // A null `file` means that none exists, and then SLP is asked even with "0". Otherwise an unset
  // variable asks SLP only if the file yields nothing, "0" and "2" do not ask it in these cases,
  // and "1" asks both and merges "NEAR" with "near".
  const struct {
    const char* file;
    std::optional<std::string> useSlp;
    Lines trees;
  } cases[] = {
      {nullptr, "0", {"FAR", "near"}},
      {"", std::nullopt, {"FAR", "near"}},
      {"", "0", {}},
      {"NEAR. 10.0.0.3", std::nullopt, {"NEAR"}},
      {"NEAR. 10.0.0.3", "2", {"NEAR"}},
      {"NEAR. 10.0.0.3", "1", {"NEAR", "FAR"}},
  };
  for (const auto& [file, useSlp, trees] : cases) {
    // A file once written stays for the later cases, so the case without one has to be the first.
    if (file != nullptr) hosts(file);
    const ScopedVariable variable{"VTX_USESLP", useSlp};
    EXPECT_EQ(agents("*"), trees);
    EXPECT_EQ(result, 0);
  }
}

TEST_F(Rnr, ACallbackStopsItsSourceOrCancelsAll) {
  const ScopedVariable both{"VTX_USESLP", "1"};
  slp.addServer("a.T.", slpTcp(3) + "," + slpTcp(4));
  slp.addServer("b.T.", slpTcp(5));
  hosts("T. 10.0.0.1\nT. 10.0.0.2\n");

  // A 1 ends only the current source: the first address of the file is followed by the first from
  // SLP, and the result is 0.
  answer = 1;
  EXPECT_EQ(agentAddresses("T"), (Lines{"9 020c0a000001", "9 020c0a000003"}));
  EXPECT_EQ(result, 0);

  answer = ERR_CALLBACK_CANCELLED;
  EXPECT_EQ(agentAddresses("T"), Lines{"9 020c0a000001"});
  EXPECT_EQ(result, ERR_CALLBACK_CANCELLED);
  // With an empty file the cancelling now happens inside the SLP search.
  hosts("");
  EXPECT_EQ(agentAddresses("T"), Lines{"9 020c0a000003"});
  EXPECT_EQ(result, ERR_CALLBACK_CANCELLED);
  EXPECT_EQ(agents("*.T"), Lines{"a.T."});
  EXPECT_EQ(result, ERR_CALLBACK_CANCELLED);
}

TEST_F(Rnr, RefusesBadArguments) {
  EXPECT_EQ(NSGetDSAgentsToCB(0, "*", nullptr, nullptr), ERR_INVALID_PARAMETER);
  EXPECT_EQ(NSGetBinderiesToCB(0, "*", nullptr, nullptr), ERR_INVALID_PARAMETER);
  EXPECT_EQ(NSGetDSAgentAddrsToCB(0, "*", nullptr, nullptr), ERR_INVALID_PARAMETER);
  EXPECT_EQ(NSGetBinderyAddrsToCB(0, "*", nullptr, nullptr), ERR_INVALID_PARAMETER);
  // The first has a tree of 33 characters, the second a valid tree but 257 characters in all.
  for (const std::string& name : {std::string(33, 'T'), std::string(255, 'o') + ".T"}) {
    agents(name.c_str());
    EXPECT_EQ(result, ERR_ILLEGAL_DS_NAME);
    agentAddresses(name.c_str());
    EXPECT_EQ(result, ERR_ILLEGAL_DS_NAME);
  }
  // Each '(' becomes "\28", so the filter would need 1200 characters for the name alone.
  binderies(std::string(400, '(').c_str());
  EXPECT_EQ(result, ERR_INSUFFICIENT_BUFFER);
  EXPECT_THAT(slp.calls, IsEmpty());
}

TEST_F(Rnr, ALackOfMemoryIsNotTakenForAnEmptyList) {
  hosts("T. 10.0.0.1\n");
  // A first run gets work that is done only once out of the way, so that the runs below allocate
  // alike.
  agents("*");

  // Without the folder's name there is no hosts file, which is no error.
  std::array<char, 4096> folder;
  const size_t before = allocationCount();
  ASSERT_TRUE(param::kConfigDir.read(folder));
  // Starts with the allocations that reading the folder takes and lets one more succeed each
  // round. Thus each later allocation of the query fails once, until a round needs none that
  // fails.
  for (size_t successes = allocationCount() - before;; ++successes) {
    const FailingAllocation failure{successes};
    const Lines trees = agents("*");
    if (!failure.happened()) break;
    // Either the tree is found or the error is reported. An empty list with a result of 0 would
    // hide the failure.
    EXPECT_EQ(result, trees.empty() ? ERR_INSUFFICIENT_MEMORY : 0) << successes;
  }
}

// The star stays a wildcard, while each reserved character turns into an escape and cannot close
// the term or open another. A partition is searched for by its tree alone, and scopes replace
// "default" once the property gives some.
TEST_F(Rnr, SendsSlpAFilterThatANameCannotChange) {
  agents("*");
  agents("a.b.T");
  slp.scopes = "east,west";
  binderies("F*)(x=\\,!<>~\t");
  EXPECT_EQ(slp.calls, (Lines{"find service:krtl.zelvor default ",
                              "find service:krtl.zelvor default (svcname-ws=*T.)",
                              "find service:bindery.zelvor east,west "
                              R"((svcname-ws=F*\29\28x\3D\5C\2C\21\3C\3E\7E\09))"}));
}

TEST_F(Rnr, TakesFromSlpTheServersAboveAndBelowAPartition) {
  slp.addServer("T.", slpTcp(1));
  slp.addServer("x.OU.o.t.", slpTcp(2));
  slp.addServer("other.o.T.", slpTcp(3));
  slp.addServer("u.o.T.", slpTcp(4));
  slp.addServer("MYT.", slpTcp(5));
  // With two slashes instead of three this URL is not accepted, so host 6 must not appear.
  slp.services["service:krtl.zelvor://T."] = "(svcname-ws=T.),(svcaddr-ws=" + slpTcp(6) + ")";
  // "T." lies above the partition and "x.OU.o.t." below it, in any case of letters. "u.o.T." is
  // neither, although "ou.o.T" ends with the same text.
  EXPECT_EQ(agentAddresses("ou.o.T"), (Lines{"9 020c0a000001", "9 020c0a000002"}));

  // With nothing at or above it, a name is widened, but never to another tree.
  slp.services.erase("service:krtl.zelvor:///T.");
  // Now every server of the tree counts, in the order of the URLs, but "MYT." still does not.
  EXPECT_EQ(agentAddresses("a.b.T"), (Lines{"9 020c0a000003", "9 020c0a000004", "9 020c0a000002"}));
}

TEST_F(Rnr, DeliversTheUsableValuesOfAnAttribute) {
  // Skipped are the short address, the empty value, the word, protocol 99 and the IPX address. The
  // port follows the address here, but comes first in the delivered bytes.
  slp.addServer("FS1",
                "2-1-6-0a00,,junk," + slpTcp(1) + ",2-2-17-0a0000020001,2-1-99-0a0000030001," +
                    "6-2-1000-0102030405060708090a0b0c0000,10-1-6-" + kLoopback6 + "0002,10-2-17-" +
                    kLoopback6 + "0003",
                "bindery.zelvor");
  // A server without addresses adds nothing and is no error.
  slp.services["service:bindery.zelvor:///FS2"] = "(svcname-ws=FS2)";
  EXPECT_EQ(binderyAddresses("FS*"), (Lines{"9 020c0a000001", "8 00010a000002",
                                            "11 0002" + kLoopback6, "10 0003" + kLoopback6}));
  UseUDP = 0;
  EXPECT_EQ(binderyAddresses("FS1"), (Lines{"9 020c0a000001", "11 0002" + kLoopback6}));
}

TEST_F(Rnr, ReportsAnSlpErrorOnlyWhenNothingWasFound) {
  slp.addServer("T.", slpTcp(1));
  const std::tuple<const char*, int, int32_t> cases[] = {
      {"open", -20, ERR_SYSTEM_FAILURE},   {"open", -21, ERR_INSUFFICIENT_MEMORY},
      {"find", -19, ERR_NO_REFERRALS},     {"find", -4, ERR_INVALID_REQUEST},
      {"find", -2, ERR_INVALID_PARAMETER}, {"attrs", -18, ERR_INSUFFICIENT_BUFFER},
      {"find", -23, ERR_OS_ERROR},
  };
  for (const auto& [call, slpError, error] : cases) {
    // Replaces the map, so just one call fails in each round.
    slp.failures = {{call, slpError}};
    EXPECT_THAT(agentAddresses("T"), IsEmpty());
    EXPECT_EQ(result, error) << call << slpError;
  }
  // The search still fails with the last error of the table, but the tree from the hosts file
  // makes the result 0.
  const ScopedVariable both{"VTX_USESLP", "1"};
  hosts("T. 10.0.0.1");
  EXPECT_EQ(agents("*"), Lines{"T"});
  EXPECT_EQ(result, 0);
}

TEST_F(Rnr, TakesTheSlpVersionFromTheFirstStart) {
  const auto versionAfterStart = [](const char* setting) {
    const ScopedVariable variable{"VTX_SLP_VERSION", setting};
    NSRNRExit();
    EXPECT_EQ(NSRNRInit(0), 0);
    return slpVersion.load();
  };
  const TraceCapture traced;
  EXPECT_EQ(versionAfterStart("0x2"), SlpVersion::V2);
  EXPECT_EQ(versionAfterStart("1"), SlpVersion::V1);
  // The invalid setting leaves V1, as it was before.
  EXPECT_EQ(versionAfterStart("3"), SlpVersion::V1);
  EXPECT_THAT(traced.text(), HasSubstr("Invalid SLP Version (3) passed in command line."));

  // A second start on top of SetUp's. The exit in the lambda then does not stop the layer, so its
  // init is not a first start and ignores the "2".
  ASSERT_EQ(NSRNRInit(0), 0);
  EXPECT_EQ(versionAfterStart("2"), SlpVersion::V1);
  NSRNRExit();
  agents("*");
  // A search through the library leaves V2, although the layer was started with V1.
  EXPECT_EQ(slpVersion, SlpVersion::V2);
}

using WithoutSlp = RnrTest;

TEST_F(WithoutSlp, QueriesFindNothingAndTheLoadIsNotTriedAgain) {
  if (SLPv2LoadLibrary() == 0) GTEST_SKIP() << "this process has a libslp.so.1";
  // Comes after the failed load. A second attempt would find it and deliver the address of "T.".
  FakeSlp late;
  late.addServer("T.", slpTcp(1));
  EXPECT_THAT(agentAddresses("T"), IsEmpty());
  EXPECT_EQ(result, 0);
  EXPECT_EQ(AdvertiseThruSLP(1, 0, SERVICE_BINDERY, "FS1", nullptr, nullptr), ERR_NOT_IMPLEMENTED);
}

// A single function that cannot be found makes the load fail as if there were no library.
TEST_F(WithoutSlp, AnIncompleteLibraryIsNone) {
  const FakeSlp incomplete{FakeSlp::Build::LackingOneCall};
  EXPECT_EQ(SLPv2LoadLibrary(), -1);
}

TEST(Svcaddr, IsFormedFromSocketAddressesAndParsedBack) {
  const Bytes ipv4 = hex("0200 020c 0a010203");
  // The four ff bytes are the flow information of the socket address. The text has no place for
  // them, so the parsed form is the shorter `packedIPv6`.
  const Bytes ipv6 = hex("0a00 020c ffffffff" + kLoopback6);
  const Bytes packedIPv6 = hex("0a00 020c" + kLoopback6);
  const std::tuple<TransportType, Bytes, std::string, Bytes, int32_t> cases[] = {
      {TRANSPORT_TCP, ipv4, "2-1-6-0a010203020c" + kPadding, ipv4, 6},
      {TRANSPORT_UDP, ipv4, "2-2-17-0a010203020c" + kPadding, ipv4, 17},
      {TRANSPORT_TCP6, ipv6, "10-1-6-" + kLoopback6 + "020c" + kPadding, packedIPv6, 6},
      {TRANSPORT_UDP6, ipv6, "10-2-17-" + kLoopback6 + "020c" + kPadding, packedIPv6, 17},
      {TRANSPORT_IPX,
       hex("0400 0102030405060708090a0b0c"),
       "6-2-1000-0102030405060708090a0b0c0000",
       {},
       1000},
      {TRANSPORT_URL, {}, "", {}, 0},
  };
  for (const auto& [type, socketAddress, value, parsed, protocol] : cases) {
    char text[kMaxSvcaddrSize] = "";
    FormSvcaddr(text, type, socketAddress.data());
    EXPECT_EQ(text, value);

    Bytes address(parsed.size());
    int32_t parsedProtocol = 0;
    // IPX can be formed but not parsed, yet its protocol, 1000, is still stored. The URL type
    // leaves the text empty.
    EXPECT_EQ(ParseSLPSvcAddr(text, address.data(), &parsedProtocol), parsed.empty() ? -2 : 0);
    EXPECT_EQ(address, parsed);
    EXPECT_EQ(parsedProtocol, protocol);
  }
}

// Too few digits or a number too large for its field give -2, an unsupported family or a character
// that is no hex digit gives -1. The ':' directly follows '9' in ASCII, which catches a range
// check that is off by one.
TEST(Svcaddr, RefusesMalformedValues) {
  const std::pair<std::string, int32_t> cases[] = {
      {"2-1-6", -2},
      {"2-1-6-0a010203020", -2},
      {"10-1-6-" + kLoopback6 + "020", -2},
      {"99999999999-1-6-0a010203020c", -2},
      {"4-1-6-0a010203020c", -1},
      {"2-1-6-0a01020x020c", -1},
      {"10-1-6-" + kLoopback6 + "02:c", -1},
  };
  int32_t protocol = 0;
  for (const auto& [value, expected] : cases)
    EXPECT_EQ(ParseSLPSvcAddr(value.c_str(), nullptr, &protocol), expected) << value;
}

}  // namespace
}  // namespace vtx::test
