// The DNS client against a real name server.
#include <set>

#include "comm/discovery/dns/lookup.h"
#include "comm/discovery/dns/message.h"
#include "comm/discovery/dns/referral.h"
#include "tests/comm/discovery/dns_fixture.h"

namespace vtx::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

// Calls the lookups with the fields below as their arguments and outputs. A list left in referral
// counts as a leak in TearDown, so takeReferral both reads and frees it.
class DnsLookups : public DnsTest {
 protected:
  // Such as "10.0.0.1 port 524 rank 1/2 flags 1".
  Texts found() const {
    Texts texts;
    // count may exceed the room that a call was given, so it is cut to the size of the vector
    // before it bounds the span.
    for (const IAddress& one : std::span{addresses}.first(std::min(count, size32(addresses)))) {
      texts.push_back((std::ostringstream{} << ipText({one.address, one.length}) << " port "
                                            << one.port << " rank " << one.priority << "/"
                                            << one.weight << " flags " << one.flags)
                          .str());
    }
    return texts;
  }

  int32_t findServers(const char* name) {
    return DNSGetVTXAddresses(path, name, size32(addresses), &count, addresses.data(), &level);
  }

  Texts takeReferral() {
    Texts texts;
    for (const auto& [type, bytes] : ReferralAddresses{referral})
      texts.push_back(addressText(type, bytes));
    // The texts are copies and outlast the list. The field goes back to null, so the next call
    // starts a new list.
    DMFree(std::exchange(referral, nullptr));
    return texts;
  }

  Texts resolve(const std::string& url) {
    EXPECT_EQ(DNSRefToVTXReferral(url.c_str(), &referral), 0) << url;
    return takeReferral();
  }

  // An entry of length 0 ends the path.
  IAddress path[2] = {ipAddress("127.0.0.1"), {}};
  std::vector<IAddress> addresses{8};
  // No test expects 99, so an output that a call leaves unset shows.
  uint32_t count = 99;
  uint32_t level = 99;
  Referral* referral = nullptr;
};

TEST_F(DnsLookups, FindTheTargetsOfAService) {
  // The address of "two" does not come with the service record.
  serve(
      "srv-host=_krtl._tcp.example.com,one.example.com,1524,1,2\n"
      "srv-host=_krtl._tcp.example.com,two.example.com,2524,3,4\n"
      "srv-host=_krtl._tcp.example.com,gone.example.com,3524\n"
      "host-record=one.example.com,10.0.0.1,2001:db8::1\naddress=/two.example.com/10.0.0.2\n");
  const auto find = [&](const std::string& service, const std::string& domain, uint32_t room = 8) {
    return DNSGetAddressesOfService(path, service.c_str(), "TCP", domain.c_str(), room, &count,
                                    addresses.data());
  };
  ASSERT_EQ(find("krtl", "example.com."), 0);
  // Both addresses of "one" take the port and rank of its record. "gone" has no address, which
  // costs an entry but does not fail the call.
  EXPECT_THAT(found(), UnorderedElementsAre("10.0.0.1 port 1524 rank 1/2 flags 1",
                                            "2001:db8::1 port 1524 rank 1/2 flags 1",
                                            "10.0.0.2 port 2524 rank 3/4 flags 1"));
  // "one" is not asked about, as its addresses came along with the service records.
  EXPECT_THAT(questions(), UnorderedElementsAre("SRV _krtl._TCP.example.com", "ANY two.example.com",
                                                "ANY gone.example.com"));

  addresses = std::vector<IAddress>(1);
  // The two addresses that came with the reply are both counted, although there is room for one.
  // With the room used up, no further host is asked about, hence the single question.
  ASSERT_EQ(find("krtl", "example.com.", 1), 0);
  EXPECT_EQ(count, 2U);
  EXPECT_EQ(questions().size(), 1U);

  EXPECT_EQ(find("none", "."), ERR_NO_SUCH_ENTRY);
  EXPECT_THAT(questions(), ElementsAre("SRV _none._TCP"));
  EXPECT_EQ(find(std::string(250, 's'), "example.com."), ERR_INVALID_PARAMETER);
  // This domain has no final dot and a label of more than 63 characters; either makes a name
  // illegal.
  EXPECT_EQ(find("krtl", std::string(250, 'd')), ERR_ILLEGAL_DS_NAME);
}

TEST_F(DnsLookups, FindTheNameServersOfADomain) {
  // The name server gives no addresses along with its records, which name ns1 and ns2.example.com.
  serve(
      "dns-rr=example.com,2,036e7331076578616d706c6503636f6d00\n"
      "dns-rr=example.com,2,036e7332076578616d706c6503636f6d00\n"
      "host-record=ns1.example.com,10.0.0.53\nhost-record=ns2.example.com,10.0.0.54,2001:db8::"
      "54\n");
  AddressLookup lookup{path, 8};
  ASSERT_EQ(lookup.nameServers("Example.COM."), 0);
  // found() reads the fields, so the result of the lookup object is copied there first.
  addresses.assign(lookup.addresses().begin(), lookup.addresses().end());
  count = size32(addresses);
  EXPECT_THAT(found(), UnorderedElementsAre("10.0.0.53 port 0 rank 0/0 flags 0",
                                            "10.0.0.54 port 0 rank 0/0 flags 0",
                                            "2001:db8::54 port 0 rank 0/0 flags 0"));
  EXPECT_THAT(questions(),
              UnorderedElementsAre("NS Example.COM", "ANY ns1.example.com", "ANY ns2.example.com"));

  EXPECT_EQ(lookup.nameServers("none.example.org."), ERR_NO_SUCH_ENTRY);
  // The failed lookup leaves the three earlier addresses in place, so a caller has to go by the
  // result and not by what addresses() holds.
  EXPECT_EQ(lookup.addresses().size(), 3U);
}

TEST_F(DnsLookups, FetchALargeAnswerOverTcp) {
  std::string records;
  // The decimal digits are read as hexadecimal, so host 200 becomes 2001:db8::200. The 200
  // addresses still differ, which the set relies on. At 28 bytes a record they take 5600 bytes,
  // far more than the 512 of a plain UDP reply.
  for (int host = 1; host <= 200; ++host)
    records += "host-record=big.example.com,2001:db8::" + std::to_string(host) + "\n";
  serve(records);
  addresses.resize(200);
  ASSERT_EQ(DNSGetAddressesOfHost(path, "BIG.example.com.", 200, &count, addresses.data()), 0);
  const Texts all = found();
  EXPECT_EQ(std::set(all.begin(), all.end()).size(), 200U);
  EXPECT_EQ(questions().size(), 4U) << "UDP and TCP, and both again with a larger buffer";
}

TEST_F(DnsLookups, WalkUpTheDomainsOfAName) {
  serve(
      "host-record=one.example.org,10.0.0.1\nhost-record=vtx.host.example.org,10.0.0.2\n"
      "srv-host=_krtl._tcp.tcp.example.org,one.example.org,1\n"
      "srv-host=_krtl._udp.udp.org,one.example.org,2\n"
      "srv-host=_krtl._tcp.both.org,one.example.org,3\n"
      "srv-host=_krtl._udp.both.org,one.example.org,4\n");
  // The walk starts at MYTREE.example.com and ends at example.com, without asking about "com"
  // alone. Finding nothing is no error: the count is 0, and the level is 2, the labels of the last
  // domain tried.
  EXPECT_EQ(findServers("CN=a_b.MYTREE.example.com."), 0);
  EXPECT_EQ(std::pair(count, level), std::pair(0U, 2U));
  EXPECT_THAT(questions(),
              ElementsAre("SRV _krtl._tcp.MYTREE.example.com", "SRV _krtl._udp.MYTREE.example.com",
                          "ANY vtx.MYTREE.example.com", "SRV _krtl._tcp.example.com",
                          "SRV _krtl._udp.example.com", "ANY vtx.example.com"));
  // These names offer no domain worth a question: one usable label, an underscore in the label
  // that every longer domain would end in, or nothing. The result is still 0.
  for (const char* name : {"MYTREE.", "O=org.MYTREE.", "a.b.MY_TREE.", ""})
    EXPECT_EQ(findServers(name), 0);
  EXPECT_THAT(questions(), IsEmpty());

  // The level is the number of labels of the domain that gave the answer: the first name finds
  // nothing until tcp.example.org, which has 3. Flags are 1 for the TCP service, 2 for the UDP one
  // and 0 for the plain host "vtx", which has no port. Servers found over TCP do not end the
  // search at that domain, so both.org yields its UDP one too.
  const std::tuple<const char*, uint32_t, Texts> cases[] = {
      {"a.b.tcp.example.org.", 3, {"10.0.0.1 port 1 rank 0/0 flags 1"}},
      {"udp.org.", 2, {"10.0.0.1 port 2 rank 0/0 flags 2"}},
      {"a.both.org.", 2, {"10.0.0.1 port 3 rank 0/0 flags 1", "10.0.0.1 port 4 rank 0/0 flags 2"}},
      {"host.example.org.", 3, {"10.0.0.2 port 0 rank 0/0 flags 0"}},
  };
  for (const auto& [name, labels, expected] : cases) {
    EXPECT_EQ(findServers(name), 0) << name;
    EXPECT_EQ(found(), expected) << name;
    EXPECT_EQ(level, labels) << name;
  }
}

TEST_F(DnsLookups, TurnUrlsIntoReferrals) {
  serve(
      "host-record=srv.example.com,10.0.0.1\nhost-record=six.example.com,2001:db8::1\n"
      "srv-host=_krtl._tcp.srv.example.com,six.example.com,0\n"
      "srv-host=_wrq._udp.srv.example.com,srv.example.com,700\n");
  // The service record leads to another host, but its port is 0, so the port of the URL stays.
  EXPECT_THAT(resolve("krtl.tcp://srv.example.com:1524"), ElementsAre("tcp6 2001:db8::1 1524"));
  // An empty service stands for "wrq". Its record has a port, 700, which wins over the 1524 of the
  // URL.
  EXPECT_THAT(resolve(".udp://srv.example.com.:1524"), ElementsAre("udp 10.0.0.1 700"));
  // There is no record for this service, so the host's own address is used, with TCP and port 524
  // as defaults.
  EXPECT_THAT(resolve("other://srv.example.com"), ElementsAre("tcp 10.0.0.1 524"));
  EXPECT_THAT(resolve("gone.example.com"), IsEmpty());

  const Bytes wire = Bytes{}.text(u"srv.example.com:9");
  EXPECT_EQ(DNSNetRefToVTXReferral(size32(wire), wire.data(), &referral), 0);
  EXPECT_THAT(takeReferral(), ElementsAre("tcp 10.0.0.1 9"));
  // A reference that lacks its last two bytes is refused, not read as a shorter name.
  EXPECT_EQ(DNSNetRefToVTXReferral(size32(wire) - 2, wire.data(), &referral), ERR_INVALID_REQUEST);
  const Bytes huge = Bytes{}.text(std::u16string(510, u'a'));
  EXPECT_EQ(DNSNetRefToVTXReferral(size32(huge), huge.data(), &referral), ERR_INSUFFICIENT_BUFFER);

  const std::string part(255, 'x');
  // The service, the transport and the host each get 255 characters in turn. Port 65536 is one
  // more than 16 bits can hold.
  for (const std::string& url : Texts{part + ".tcp://h", "s." + part + "://h", part, "h:65536"})
    EXPECT_EQ(DNSRefToVTXReferral(url.c_str(), &referral), ERR_ILLEGAL_DS_NAME) << url;

  setResolvConf("");
  // Having no name server to ask is no error either; the referral is merely empty.
  EXPECT_THAT(resolve("srv.example.com"), IsEmpty());
}

TEST_F(DnsLookups, ReportEveryShortageOfMemoryInAUrl) {
  serve(
      "srv-host=_wrq._tcp.example.com,one.example.com,1\naddress=/one.example.com/10.0.0.1\n"
      "srv-host=_wrq._tcp.example.com,two.example.com,1\naddress=/two.example.com/10.0.0.2\n");
  // Each round lets one more allocation succeed before one fails, until the call gets through
  // without meeting the failure. That way each allocation in the call fails once.
  for (size_t successes = 0;; ++successes) {
    const FailingAllocation failure{successes};
    const int32_t result = DNSRefToVTXReferral("wrq.tcp://example.com", &referral);
    EXPECT_EQ(result, failure.happened() ? ERR_INSUFFICIENT_MEMORY : 0);
    // A call that runs out of memory hands over nothing, not even the one host it may already have
    // resolved.
    EXPECT_EQ(takeReferral().size(), failure.happened() ? 0U : 2U);
    if (!failure.happened()) break;
  }
}

TEST_F(DnsLookups, NameEachHostOfAReferralOnce) {
  serve("host-record=one.example.com,10.0.0.200\nhost-record=six.example.com,2001:db8::1\n");
  const std::pair<TransportType, Bytes> entries[] = {
      {TRANSPORT_TCP, hex("020c 0a0000c8")},
      {TRANSPORT_IP, hex("0a0000c8")},
      {TRANSPORT_IPX, pattern(12)},
      {TRANSPORT_TCP6, hex("020c 0a000003")},
      {TRANSPORT_UDP6, hex("020c 20010db8").fill(11).u8(1)},
  };
  Owned<Referral> servers;
  for (const auto& [type, bytes] : entries)
    ASSERT_EQ(AddAddressToReferral(OutPointer{servers}, type, size32(bytes), bytes.data()), 0);

  using namespace std::string_literals;
  ASSERT_EQ(VTXReferralToDNSHostNames(servers.get(), &referral), 0);
  // The names are stored with their closing zero. The s suffix keeps it in the expected text,
  // which a plain literal would lose in the comparison.
  EXPECT_THAT(takeReferral(), ElementsAre("one.example.com.\0"s, "six.example.com.\0"s));
  // An IPv4 address is reversed byte by byte, an IPv6 address by its 32 hexadecimal digits.
  EXPECT_THAT(questions(),
              ElementsAre("ANY 200.0.0.10.in-addr.arpa",
                          "ANY 1.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.8.b.d.0.1.0.0.2."
                          "ip6.arpa"));
  EXPECT_EQ(VTXReferralToDNSHostNames(nullptr, &referral), ERR_ALL_REFERRALS_FAILED);

  const uint8_t host[] = {10, 0, 0, 200};
  // The second call gets the same list and finds the name already in it, so it adds 0.
  for (const uint32_t added : {1, 0}) {
    EXPECT_EQ(DNSGetHostName(path, DNS_TYPE_A, host, &count, &referral), 0);
    EXPECT_EQ(count, added);
  }
  path[0].flags = IADDRESS_GIVEN_UP;
  EXPECT_EQ(DNSGetHostName(path, DNS_TYPE_A, host, &count, &referral), ERR_ALL_REFERRALS_FAILED);
  // The list from the calls above is gone: on failure the call itself frees it and clears the
  // pointer.
  EXPECT_EQ(referral, nullptr);
}

TEST_F(DnsLookups, ReadTheHostsSettings) {
  const auto servers = [&] {
    // The room of 2 covers one server and the empty entry that ends the path.
    EXPECT_EQ(DNSGetDefaultNSAddrPath(2, path, &count), 0);
    EXPECT_EQ(path[count].length, 0);
    return count == 0 ? "none" : ipText({path[0].address, path[0].length});
  };
  // A comment and a longer keyword do not count, while case, tabs, leading blanks and a carriage
  // return do not matter. The long texts probe the size limit: 8172 line feeds and 19 characters
  // make 8191 bytes, which are read. One more character gives "none", not the cut address
  // 10.0.0.4.
  const std::pair<std::string, const char*> cases[] = {
      {" ; nameserver 10.0.0.9\nnameservers 10.0.0.8\n\t NameServer\t10.0.0.1\r\n", "10.0.0.1"},
      {"nameserver fe80::1\nnameserver 10.0.0.2 x\nnameserver 10.0.0.3", "10.0.0.2"},
      {std::string(8172, '\n') + "nameserver 10.0.0.4", "10.0.0.4"},
      {std::string(8172, '\n') + "nameserver 10.0.0.44", "none"},
      {"search example.org\n;domain no\n domain example.com \ndomain other\n", "none"},
  };
  for (const auto& [text, server] : cases) {
    setResolvConf(text);
    EXPECT_EQ(servers(), server);
  }
  // The settings of the last case still apply. The first "domain" line that is no comment wins
  // over the "search" before it and the "domain" after it.
  EXPECT_EQ(DNSGetDefaultHostDomain(&referral), 0);
  EXPECT_THAT(takeReferral(), ElementsAre("example.com"));

  setResolvConf("nameserver 10.0.0.1\n");
  // An address set here takes precedence over resolv.conf. It is global, so it has to be cleared
  // for the tests that follow.
  DNSDefaultAddress = ipAddress("127.0.0.7");
  EXPECT_EQ(servers(), "127.0.0.7");
  DNSDefaultAddress = {};
  // Room for 1 is too little, as the closing entry would not fit.
  EXPECT_EQ(DNSGetDefaultNSAddrPath(1, path, nullptr), ERR_INSUFFICIENT_BUFFER);
}

}  // namespace
}  // namespace vtx::test
