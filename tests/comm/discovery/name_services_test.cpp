/*
 * Checks the helpers for names and patterns by themselves, then the lookups of names and addresses
 * in four sources: the default address, DNS, the hosts file and SLP. The fixture turns the
 * addresses that reach a callback into text, so that a test can compare their order as well as
 * their values. SLP is switched off unless a test overrides the variable. Several tests then look
 * at the DNS questions or the SLP calls, to show that a source was not asked at all.
 */
#include "comm/discovery/name_services.h"

#include "comm/discovery/default_addresses.h"
#include "comm/discovery/patterns.h"
#include "tests/comm/discovery/dns_fixture.h"
#include "tests/comm/discovery/fake_slp.h"
#include "tests/support/trace_capture.h"

namespace vtx::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

using TextCases = std::initializer_list<std::pair<std::string, std::string>>;

// The tree is the last label, without a trailing dot and at most 32 characters long. An escaped
// dot does not separate labels, but in the fourth name the backslash itself is escaped, so the dot
// after it does. The 33 characters of the label before the last do not matter.
TEST(Patterns, TreeNamesAreExtractedPaddedAndCleaned) {
  const std::string longest(32, 'T');
  TreeNameText tree;
  for (const auto& [name, expected] : TextCases{{"CN=admin.O=org.MYTREE.", "MYTREE"},
                                                {"MYTREE", "MYTREE"},
                                                {".a.MY\\.TREE.", "MY\\.TREE"},
                                                {"a\\\\.T\\", "T\\"},
                                                {longest + "x." + longest, longest},
                                                {"", ""}}) {
    EXPECT_EQ(NCExtractTree(name.c_str(), tree.data()), 0);
    EXPECT_EQ(tree.data(), expected);
  }
  // The last label, "x" and 32 times 'T', is one character too long.
  EXPECT_EQ(NCExtractTree(("a.x" + longest).c_str(), tree.data()), ERR_ILLEGAL_DS_NAME);

  // "MY_TREE" has 7 characters, so 25 underscores fill it to 32 before the star. A longer name is
  // cut at 32, and "*" stays as it is.
  for (const auto& [name, padded] : TextCases{{"MY_TREE", "MY_TREE" + std::string(25, '_') + "*"},
                                              {longest + "more", longest + "*"},
                                              {"*", "*"}}) {
    NCPadTree(name.c_str(), tree.data());
    EXPECT_EQ(tree.data(), padded);
    EXPECT_EQ(NCCleanTree(0, padded.c_str(), tree.data(), 33), 0);
    EXPECT_EQ(tree.data(), padded);
    // With 1 the padding goes, but the underscore inside "MY_TREE" stays. With 0 the text is
    // copied unchanged. The 33 leaves room for 32 characters and the terminator.
    EXPECT_EQ(NCCleanTree(1, padded.c_str(), tree.data(), 33), 0);
    EXPECT_EQ(tree.data(), name.substr(0, 32));
  }
  // "abc" needs four bytes with its terminator.
  EXPECT_EQ(NCCleanTree(1, "abc*", tree.data(), 3), ERR_ILLEGAL_DS_NAME);
}

// Each expected text joins the first pattern and all wider ones with spaces. A trailing dot in the
// name makes no difference, an empty name counts as "*", and of 257 characters the last is
// dropped.
TEST(Patterns, PartitionsWidenLabelByLabel) {
  const std::string longest(256, 'x');
  for (const auto& [name, levels] : TextCases{{"a.b.T", "*.a.b.T. *.b.T. *.T."},
                                              {".a.T.", "*.a.T. *.T."},
                                              {"*", "*."},
                                              {"", "*."},
                                              {longest + "y", "*." + longest + "."}}) {
    PartitionPattern pattern;
    NCWildcardPartition(name.c_str(), pattern.data());
    std::string seen = pattern.data();
    while (NCWCNextLevel(pattern.data())) seen += std::string{" "} + pattern.data();
    EXPECT_EQ(seen, levels);
  }
  // This does not begin with "*.", so it has no wider level although it contains a dot.
  char serverName[] = "FS1.example";
  EXPECT_FALSE(NCWCNextLevel(serverName));
}

// Case is ignored and a star may stand for nothing. In "aabcbc" the stars have to take "a" and
// "cb": stopping at the first 'c' would leave "bc" over.
TEST(Patterns, MatchTheWholeTextInBoundedTime) {
  for (const auto& [pattern, text] :
       TextCases{{"*.t.", ".ou.T."}, {"a**", "A"}, {"*", ""}, {"*ab*c", "aabcbc"}, {"", ""}})
    EXPECT_TRUE(restreql(pattern.c_str(), text.c_str())) << pattern;

  // A hundred times "*a" and then a 'b' that the text lacks. A matcher that tried every split of
  // the 250 letters among the stars would not finish in any reasonable time.
  std::string stars;
  while (stars.size() < 200) stars += "*a";
  for (const auto& [pattern, text] : TextCases{{"a*c", "abd"},
                                               {"a", "ab"},
                                               {"a ", "a"},
                                               {"", " "},
                                               {stars + "b", std::string(250, 'a')}})
    EXPECT_FALSE(restreql(pattern.c_str(), text.c_str())) << pattern;

  // Letters count in upper case, weighted by position: 65 + 2 * 66 = 197.
  EXPECT_EQ(NCUniqueCIStringHash("ab"), 197);
  // 0xE9 in upper case is 0xC9, which is -55 as a signed char.
  EXPECT_EQ(NCUniqueCIStringHash("A\xE9"), 65 + 2 * -55);
}

std::string textOf(const NCADDRESS& address) {
  return addressText(address.type, {address.data, address.length});
}

class NameServices : public DnsTest {
 protected:
  // The callback returns 1 for the address numbered `stopAt`.
  Texts addressesOf(const char* name, uint32_t type = 0, size_t stopAt = 0) {
    std::pair<Texts, size_t> state{{}, stopAt};
    const auto keep = [](const NCADDRESS* address, void* user) -> int32_t {
      auto& [texts, last] = *static_cast<decltype(state)*>(user);
      texts.push_back(textOf(*address));
      // The size is at least 1 here, so a `stopAt` of 0 never stops the walk.
      return texts.size() == last ? 1 : 0;
    };
    // The callback's 1 is also what the stopped walk returns.
    EXPECT_EQ(NCGetNameServiceAddrsToCB(type, name, keep, &state), stopAt == 0 ? 0 : 1);
    return state.first;
  }

  static void setDefault(uint32_t type, const Bytes& address) {
    ASSERT_EQ(NCSetDefaultNameServiceAddress(type, TRANSPORT_TCP, size32(address), address.data()),
              0);
  }

  void writeHosts(std::string_view lines) { config.writeConfigFile("hosts.vtx", lines); }

 private:
  // Set for the fixture's lifetime. A test that wants SLP puts a second ScopedVariable over it.
  ScopedVariable fileOnly_{"VTX_USESLP", "0"};
};

// Type 1 is valid but has no address here, while type 3 is no type for a default at all, hence the
// two different errors.
TEST_F(NameServices, DefaultAddressesAreKeptByTypeAndOutlastARestart) {
  TransportType transport = 0;
  uint32_t length = 0;
  Bytes out(128);
  const auto get = [&](uint32_t type, uint32_t room) {
    return NCGetDefaultNameServiceAddress(type, &transport, room, &length, out.data());
  };
  setDefault(2, pattern(128));
  // One byte above the limit of 128. The refusal must leave the address set before it in place.
  EXPECT_EQ(NCSetDefaultNameServiceAddress(2, 8, 129, pattern(129).data()), ERR_INVALID_PARAMETER);
  EXPECT_EQ(NCSetDefaultNameServiceAddress(3, 8, 6, out.data()), ERR_INVALID_NAME_SERVICE);
  // Stopping and starting the layer shows that the address does not live only in its memory.
  NCExit();
  ASSERT_EQ(NCInit(nullptr), 0);

  EXPECT_EQ(get(1, 128), ERR_NO_REFERRALS);
  EXPECT_EQ(get(3, 128), ERR_INVALID_NAME_SERVICE);
  EXPECT_EQ(get(2, 127), ERR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(get(2, 128), 0);
  EXPECT_EQ(std::tuple(transport, length, out), std::tuple(9, 128, pattern(128)));
  // An empty address removes the default.
  setDefault(2, {});
  EXPECT_EQ(get(2, 128), ERR_NO_REFERRALS);
}

// The order is default address, DNS, hosts file, SLP. Each source holds a different host number,
// so the texts tell where an address came from.
TEST_F(NameServices, SourcesComeInOrderUntilTheCallbackStopsThem) {
  setDefault(0, hex("020c 0a000001"));
  serve("srv-host=_krtl._tcp.org.T,two.org.T,524\nhost-record=two.org.T,10.0.0.2\n");
  writeHosts("T. 10.0.0.3\n");
  FakeSlp slp;
  slp.addServer("org.T.", slpTcp(4));
  const ScopedVariable alsoSlp{"VTX_USESLP", "1"};

  EXPECT_THAT(addressesOf("org.T.", 0, 1), ElementsAre("tcp 10.0.0.1 524"));
  // Stopping at the default address means that DNS is not even asked. Likewise, stopping at the
  // DNS address leaves SLP unsearched.
  EXPECT_THAT(questions(), IsEmpty());
  EXPECT_THAT(addressesOf("org.T.", 0, 2), ElementsAre("tcp 10.0.0.1 524", "tcp 10.0.0.2 524"));
  EXPECT_THAT(slp.calls, IsEmpty());
  EXPECT_THAT(addressesOf("org.T."),
              ElementsAre("tcp 10.0.0.1 524", "tcp 10.0.0.2 524", "tcp 10.0.0.3 524",
                          "udp 10.0.0.3 524", "tcp 10.0.0.4 524"));
}

// "T" is found once the domain from resolv.conf is appended to it. A name that already ends in a
// DNS domain is looked up as it stands, and there the SRV record sets both port and transport.
TEST_F(NameServices, DnsIsAskedForTheNameAndThenInTheHostsDomain) {
  serve(
      "host-record=vtx.T.example.com,10.0.0.1\nhost-record=six.example.org,2001:db8::1\n"
      "srv-host=_krtl._udp.example.org,six.example.org,700\n");
  setResolvConf("nameserver 127.0.0.1\ndomain example.com\n");
  writeHosts("T. 10.0.0.3\ncom. 10.0.0.4\ndns. 10.0.0.5\n");
  const TraceCapture trace;

  EXPECT_THAT(addressesOf(".O=org.T."), ElementsAre("tcp 10.0.0.1 524", "udp 10.0.0.1 524",
                                                    "tcp 10.0.0.3 524", "udp 10.0.0.3 524"));
  EXPECT_THAT(trace.text(), HasSubstr("Got 1 addresses for T.example.com. from DNS"));
  EXPECT_THAT(addressesOf(".T.example.org."), ElementsAre("udp6 2001:db8::1 700"));
  // The suffix confines the lookup to DNS: the hosts lines for "com." and "dns." contribute
  // nothing.
  EXPECT_THAT(addressesOf("T.example.com.DNS."),
              ElementsAre("tcp 10.0.0.1 524", "udp 10.0.0.1 524"));

  // Takes the questions asked so far, so that the check below covers just the two lookups in
  // between.
  questions();
  EXPECT_THAT(addressesOf("T.dns."), IsEmpty());
  EXPECT_THAT(addressesOf("T.example.com.", 1), IsEmpty());
  EXPECT_THAT(questions(), IsEmpty());

  // When DNS at this address gives nothing, the hosts file still answers.
  setResolvConf("nameserver 127.0.0.9\ndomain example.com\n");
  EXPECT_THAT(addressesOf("T."), ElementsAre("tcp 10.0.0.3 524", "udp 10.0.0.3 524"));
}

TEST_F(NameServices, BuffersTellTheRoomTheyNeed) {
  std::string records;
  for (int host = 1; host <= 45; ++host)
    records += "host-record=vtx.example.com,10.0.0." + std::to_string(host) + "\n";
  serve(records);
  setDefault(0, hex("020c 0a000007"));
  uint32_t needed = 0;
  uint32_t count = 0;
  // 45 hosts with TCP and UDP make 90 entries, each with 6 bytes for port and IPv4 address.
  Bytes buffer(90 * (sizeof(NCADDRESS) + 6));
  ASSERT_EQ(NCGetNameServiceAddresses(0, "example.com.dns.", size32(buffer), &needed, &count,
                                      buffer.data()),
            0);
  EXPECT_EQ(std::pair(needed, count), std::pair(size32(buffer), 90U));
  EXPECT_EQ(textOf(load<NCADDRESS>(buffer.data())), "tcp 10.0.0.7 524");
  EXPECT_EQ(load<NCADDRESS>(buffer.data()).tag, UINT32_MAX);
  EXPECT_EQ(NCGetNameServiceAddresses(3, "T", 0, &needed, &count, nullptr), ERR_INVALID_PARAMETER);

  writeHosts("ONE. 10.0.0.1\nSECOND. 10.0.0.2\n");
  // `sizeof` counts the terminators, so the names take 4 and 7 bytes.
  constexpr uint32_t kBoth = 2 * sizeof(NCNAMESERVICE) + sizeof "ONE" + sizeof "SECOND";
  // A short buffer is no error. `needed` tells the full size each time, and one byte too few still
  // lets the first entry through.
  for (const auto& [size, fitting] : {std::pair{0U, 0U}, {kBoth - 1, 1U}, {kBoth, 2U}}) {
    buffer = Bytes(size);
    ASSERT_EQ(NCGetAvailableNameServices(0, "*", size, &needed, &count, buffer.data()), 0);
    EXPECT_EQ(std::pair(needed, count), std::pair(kBoth, fitting));
  }
  // The last round had room for both entries, so the buffer still holds them.
  const auto* services = reinterpret_cast<const NCNAMESERVICE*>(buffer.data());
  EXPECT_STREQ(services[0].name, "ONE");
  EXPECT_STREQ(services[1].name, "SECOND");
  EXPECT_EQ(NCGetAvailableNameServices(3, "*", 0, &needed, &count, nullptr), ERR_INVALID_PARAMETER);
}

TEST_F(NameServices, TheCombinedWalkPairsNamesWithAddresses) {
  writeHosts("FS 10.0.0.3\n");
  // Static, because `keep` has to become a plain function pointer and so cannot capture it.
  static int32_t answer = 0;
  Texts seen;
  const auto walk = [&](int32_t mode, uint32_t type, const char* pattern) {
    const auto keep = [](int32_t kind, const NCNAMESERVICE* service, const NCADDRESS* address,
                         void* user) {
      static_cast<Texts*>(user)->push_back(std::to_string(kind) + " " +
                                           std::to_string(service->type) + " " + service->name +
                                           " " + textOf(*address));
      return answer;
    };
    seen.clear();
    return NCGetRNRToCB(mode, type, pattern, keep, &seen);
  };
  EXPECT_EQ(walk(1, 3, "FS"), 0);
  EXPECT_THAT(seen, ElementsAre("2 3 FS tcp 10.0.0.3 524", "2 3 FS udp 10.0.0.3 524",
                                "2 3 FS tcp 10.0.0.3 524", "2 3 FS udp 10.0.0.3 524"));

  // The repeated line must not deliver its addresses twice.
  writeHosts("ONE. 10.0.0.1\nONE. 10.0.0.1\nONE. 10.0.0.2\n");
  // A 5 does not stop the walk, which delivers all four pairs and then returns the 5.
  // ERR_CALLBACK_CANCELLED below ends it after the first pair.
  answer = 5;
  EXPECT_EQ(walk(0, 0, nullptr), 5);
  EXPECT_THAT(seen, ElementsAre("0 0 ONE tcp 10.0.0.1 524", "0 0 ONE udp 10.0.0.1 524",
                                "0 0 ONE tcp 10.0.0.2 524", "0 0 ONE udp 10.0.0.2 524"));
  answer = ERR_CALLBACK_CANCELLED;
  EXPECT_EQ(walk(0, 3, ""), ERR_CALLBACK_CANCELLED);
  EXPECT_EQ(seen.size(), 1U);
  EXPECT_EQ(NCGetRNRToCB(0, 0, "*", nullptr, nullptr), ERR_INVALID_PARAMETER);
}

}  // namespace
}  // namespace vtx::test
