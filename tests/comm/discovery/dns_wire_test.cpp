// The DNS client against crafted bytes and servers that misbehave.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <future>

#include "comm/discovery/dns/answers.h"
#include "comm/discovery/dns/cursor.h"
#include "comm/discovery/dns/lookup.h"
#include "comm/discovery/dns/request.h"
#include "config/host/descriptor_wait.h"
#include "dsutil/files/file_descriptor.h"
#include "tests/comm/discovery/dns_fixture.h"

namespace vtx::test {
namespace {

// Puts a length byte before each label and a zero at the end: {"ns1", "s"} gives 03 6e 73 31 01 73
// 00, and no labels give the root, 00. Nothing is checked, so tests can build names that are too
// long.
Bytes wireName(std::initializer_list<std::string_view> labels) {
  Bytes name;
  for (const std::string_view label : labels) name.u8(size32(label)).chars(label);
  return name.u8(0);
}

// Lays out a resource record: owner, type, class, a life of 60 seconds, data length and data.
// Class 1 is the Internet.
Bytes record(const Bytes& owner, uint16_t type, const Bytes& data, uint16_t recordClass = 1) {
  return Bytes{owner}.be16(type).be16(recordClass).be32(60).be16(size32(data)).raw(data);
}

// A compression pointer: the two top bits mark it, and the rest, 12, is the offset of the
// question's name, right after the header.
const Bytes kAsked = hex("c00c");

// A reply about "s.".
Bytes replyWith(uint16_t answers, uint16_t authorities, uint16_t additionals) {
  // The counts are mere claims in the header; a test has to append that many records, section by
  // section, for the message to be whole.
  Bytes message = hex("0001 8000 0001").be16(answers).be16(authorities).be16(additionals);
  return message.raw(wireName({"s"})).be16(33).be16(1);
}

// Priority 1 and weight 2 precede the port and the target, as in any SRV record.
Bytes serviceRecord(uint16_t port, const Bytes& target) {
  return record(kAsked, 33, Bytes{}.be16(1).be16(2).be16(port).raw(target));
}

TEST(DnsCodec, NamesGoToLabelsAndBack) {
  const std::string longest(63, 'x');
  // A backslash escapes the next character. The second name is thus one label of three characters,
  // "a.b", and the third is a label "a\" followed by "b".
  const std::pair<std::string, Bytes> cases[] = {
      {"a.b.", hex("01 61 01 62 00")},
      {"a\\.b.", hex("03 61 2e 62 00")},
      {"a\\\\.b.", hex("02 61 5c 01 62 00")},
      {longest + ".", wireName({longest})},
  };
  for (const auto& [name, wire] : cases) {
    Bytes out(wire.size());
    uint8_t* cursor = out.data();
    // The limit is one byte short. The refusal must leave the cursor where it was, or the next
    // call would not fill the buffer from its start.
    EXPECT_EQ(WPutDomainName(&cursor, &out.back(), name.c_str()), ERR_INSUFFICIENT_BUFFER) << name;
    EXPECT_EQ(WPutDomainName(&cursor, out.data() + out.size(), name.c_str()), 0) << name;
    EXPECT_EQ(out, wire);

    const uint8_t* in = wire.data();
    char text[256];
    // A null end means that the reader has no limit to check. The pointer stops just behind the
    // closing zero.
    EXPECT_EQ(WGetDomainName(&in, nullptr, wire.data(), text), 0);
    EXPECT_EQ(text, name);
    EXPECT_EQ(in, wire.data() + wire.size());
  }

  uint8_t out[100]{0xFF};
  uint8_t* cursor = out;
  // In order: nothing at all, no final dot, an empty label inside and in front, a final dot that
  // is escaped, a backslash with nothing after it, and a label of 64 characters.
  for (const std::string& name : Texts{"", "a.b", "a..b.", ".a.", "a\\.", "a\\", longest + "x."})
    EXPECT_EQ(WPutDomainName(&cursor, nullptr, name.c_str()), ERR_ILLEGAL_DS_NAME) << name;
  EXPECT_EQ(WPutDomainName(&cursor, nullptr, "."), 0);
  // One zero byte shows that the refused names did not move the cursor and that the root was
  // written over the 0xFF.
  EXPECT_EQ(Bytes(out, cursor), hex("00"));
}

TEST(DnsCodec, RefusesHostileNames) {
  const std::string label(63, 'x');
  // In order: a pointer to itself, two pointers in a circle, a label that repeats through a
  // pointer, half a pointer, pointers to the end and far beyond it, a label cut short, a name
  // without its end, a zero byte inside a label, which would cut the C string, and four labels of
  // 63 that make 257 bytes where 255 are allowed.
  for (const Bytes& wire :
       {hex("c000"), hex("c002 c000"), hex("0161 c000"), hex("c0"), hex("c002"), hex("ffff"),
        hex("0261"), hex("0161"), hex("03 610062 00"), wireName({label, label, label, label})}) {
    const uint8_t* cursor = wire.data();
    char text[256];
    EXPECT_EQ(WGetDomainName(&cursor, wire.data() + wire.size(), wire.data(), text),
              ERR_INVALID_REQUEST)
        << wire;
    EXPECT_EQ(cursor, wire.data());
  }
}

// Length bytes 0x40 to 0xBF mark reserved and extended labels, never labels of 64 to 191 bytes,
// whether they start the name or follow a label, in a name that is read or stepped over.
TEST(DnsCodec, RefusesLabelsOfTheReservedTypes) {
  for (const uint8_t length : {0x40, 0x41, 0x7F, 0x80, 0xBF}) {
    for (Bytes wire : {Bytes{}, wireName({"a"}).slice(0, 2)}) {
      // The bytes that the length announces and the closing zero are all present, and the name has
      // at most 195 bytes. Neither a cut nor an excessive length can therefore be the reason for
      // the refusal.
      wire.u8(length).fill(length, 'x').u8(0);
      const uint8_t* cursor = wire.data();
      const uint8_t* end = wire.data() + wire.size();
      char text[256];
      EXPECT_EQ(WGetDomainName(&cursor, end, wire.data(), text), ERR_INVALID_REQUEST) << wire;
      EXPECT_EQ(WSkipDomainName(&cursor, end), ERR_INVALID_REQUEST) << wire;
      EXPECT_EQ(cursor, wire.data());
    }
  }
}

TEST(DnsCodec, WalksAReplyWithAFarPointer) {
  // The owner is the label "a" and a pointer to 0x12c, which is 300. That is past the 255 that one
  // byte could hold, so the low bits of the first byte have to count.
  Bytes message = replyWith(1, 0, 0).raw(record(hex("0161 c12c"), 16, hex("010203"), 3));
  const size_t recordEnd = message.size();
  // The gap places "far" exactly at offset 300, behind the record.
  message.fill(300 - message.size()).raw(wireName({"far"}));
  const Bytes reply = Bytes{}.be16(size32(message)).raw(message);
  // Pointers count from the header, so the start lies behind the two length bytes that precede the
  // message.
  const uint8_t* start = &reply[2];

  char name[256];
  uint16_t type = 0;
  uint16_t recordClass = 0;
  const uint8_t* cursor = start + 12;
  ASSERT_EQ(WGetDNSQuestion(&cursor, nullptr, start, name, &type, &recordClass), 0);
  EXPECT_EQ(std::tuple(std::string{name}, type, recordClass), std::tuple("s.", 33, 1));

  const uint8_t* limit = nullptr;
  // Takes the reply with its length prefix, and from that gets both the first record and the end
  // of the message.
  ASSERT_EQ(WSkipToRRs(reply.data(), &cursor, &limit), 0);
  EXPECT_EQ(limit, start + message.size());
  uint32_t life = 0;
  uint16_t length = 0;
  const uint8_t* data = nullptr;
  const auto get = [&](const uint8_t* end, char* owner) {
    return WGetRR(&cursor, end, start, owner, &type, &recordClass, &life, &length, &data);
  };
  // One byte short of the record's end. The cursor stays in front of the record, so the next call
  // can read it again.
  EXPECT_EQ(get(start + recordEnd - 1, nullptr), ERR_INVALID_REQUEST);
  ASSERT_EQ(get(limit, name), 0);
  EXPECT_EQ(std::tuple(std::string{name}, type, recordClass, life),
            std::tuple("a.far.", 16, 3, 60));
  EXPECT_EQ(Bytes(data, length), hex("010203"));
  // The cursor follows the record and not the pointer, so it does not end up behind "far".
  EXPECT_EQ(cursor, start + recordEnd);
}

TEST(DnsCodec, MapsReplyCodes) {
  std::vector<int32_t> errors;
  // The top bit shares its byte with the reply code and must not affect the result: 0x83 is code
  // 3, no such name.
  for (uint8_t code = 0x80; code <= 0x86; ++code) errors.push_back(DNSToVTXError(code));
  EXPECT_THAT(errors,
              testing::ElementsAre(0, ERR_INVALID_REQUEST, ERR_SYSTEM_FAILURE, ERR_NO_SUCH_ENTRY,
                                   ERR_NOT_IMPLEMENTED, ERR_NO_ACCESS, ERR_INVALID_RESPONSE));
}

TEST(DnsAnswers, TakesOnlyWhatBelongsToTheServiceAndRefusesEveryCut) {
  // Two targets remain. "ONE" repeats "one" in other letters, the root as target means that there
  // is no service, and "other" is not the name asked for. "two" counts although it stands among
  // the authorities. Of the additional records, one belongs to no target and one is text that
  // merely has the length of an address.
  const Bytes message = replyWith(4, 1, 3)
                            .raw(serviceRecord(10, wireName({"one"})))
                            .raw(serviceRecord(11, wireName({"ONE"})))
                            .raw(serviceRecord(12, wireName({})))
                            .raw(record(wireName({"other"}), 33, hex("000000000000 0178 00")))
                            .raw(serviceRecord(13, wireName({"two"})))
                            .raw(record(wireName({"stranger"}), 1, hex("0a000009")))
                            .raw(record(wireName({"two"}), 16, hex("0a000008")))
                            .raw(record(wireName({"One"}), 1, hex("0a000001")));
  Vector<ServiceTarget> targets;
  Vector<IAddress> addresses;
  ASSERT_EQ(extractTargetAddresses(message, DNS_TYPE_SRV, "S.", targets, addresses), 0);
  ASSERT_EQ(targets.size(), 2U);
  EXPECT_TRUE(targets[0].hasAddress);
  EXPECT_FALSE(targets[1].hasAddress);
  EXPECT_STREQ(targets[1].host.data(), "two.");
  ASSERT_EQ(addresses.size(), 1U);
  // The address gets the port of the first record for its host, 10, not the 11 of the repetition.
  EXPECT_EQ(addresses[0].port, 10);
  EXPECT_EQ(ipText({addresses[0].address, addresses[0].length}), "10.0.0.1");

  // The header promises eight records, so a message cut at any byte is refused, even where the cut
  // falls between two records.
  for (size_t size = 0; size < message.size(); ++size)
    EXPECT_EQ(
        extractTargetAddresses(message.slice(0, size), DNS_TYPE_SRV, "s.", targets, addresses),
        ERR_INVALID_REQUEST);
}

TEST(DnsAnswers, TakesTheNameServersOfTheDomainAndOfThoseBelowIt) {
  // ns1 and ns2 remain: their records belong to "s." and to a domain below it. "xs" merely ends in
  // the same letter, and "s.s" is one label with a dot in it, so neither lies below. ns4 comes in
  // a record of another type, NS1 is a repetition, "other" is foreign, and ns7 stands among the
  // additional records, which supply addresses alone.
  const Bytes message = replyWith(4, 3, 3)
                            .raw(record(kAsked, 2, wireName({"ns1", "s"})))
                            .raw(record(wireName({"sub", "s"}), 2, wireName({"ns2"})))
                            .raw(record(wireName({"xs"}), 2, wireName({"ns3"})))
                            .raw(record(kAsked, 33, hex("0001 0002 0003").raw(wireName({"ns4"}))))
                            .raw(record(wireName({"S"}), 2, wireName({"NS1", "S"})))
                            .raw(record(wireName({"s.s"}), 2, wireName({"ns5"})))
                            .raw(record(wireName({"other"}), 2, wireName({"ns6"})))
                            .raw(record(wireName({"s"}), 2, wireName({"ns7"})))
                            .raw(record(wireName({"ns1", "s"}), 1, hex("0a000001")))
                            .raw(record(wireName({"ns2"}), 28, pattern(16)));
  Vector<ServiceTarget> targets;
  Vector<IAddress> addresses;
  ASSERT_EQ(extractTargetAddresses(message, DNS_TYPE_NS, "s.", targets, addresses), 0);
  Texts hosts;
  for (const ServiceTarget& target : targets) hosts.emplace_back(target.host.data());
  EXPECT_THAT(hosts, testing::ElementsAre("ns1.s.", "ns2."));
  ASSERT_EQ(addresses.size(), 2U);
  // Name server records carry no port or rank, so these stay 0.
  for (const IAddress& address : addresses)
    EXPECT_EQ(std::tuple(address.port, address.priority, address.weight), std::tuple(0, 0, 0));
  EXPECT_EQ(ipText({addresses[0].address, addresses[0].length}), "10.0.0.1");
  EXPECT_EQ(addresses[1].length, 16);
  EXPECT_TRUE(targets[0].hasAddress && targets[1].hasAddress);

  for (size_t size = 0; size < message.size(); ++size)
    EXPECT_EQ(extractTargetAddresses(message.slice(0, size), DNS_TYPE_NS, "s.", targets, addresses),
              ERR_INVALID_REQUEST);
}

TEST(DnsAnswers, ChecksTheOwnerClassAndLengthOfAnAddress) {
  Vector<IAddress> addresses;
  // These records are well formed but do not count: another owner, another class, and an address
  // outside the answer section. They are passed over without an error.
  const Bytes foreign = replyWith(2, 1, 0)
                            .raw(record(wireName({"t"}), 1, pattern(4)))
                            .raw(record(kAsked, 1, pattern(4), 3))
                            .raw(record(kAsked, 1, pattern(4)));
  EXPECT_EQ(extractHostAddresses(foreign, "s.", addresses), 0);
  // A wrong length in a record that would count makes the whole reply invalid: type 1 takes 4
  // bytes and type 28 takes 16.
  for (const Bytes& bad : {record(kAsked, 1, pattern(17)), record(kAsked, 28, pattern(4))})
    EXPECT_EQ(extractHostAddresses(replyWith(1, 0, 0).raw(bad), "s.", addresses),
              ERR_INVALID_REQUEST);
  EXPECT_TRUE(addresses.empty());
}

// A name server whose part the test plays, step by step.
class PlayedServer {
 public:
  explicit PlayedServer(const char* host)
      : address(ipAddress(host)), datagrams_(bound(SOCK_DGRAM)), listener_(bound(SOCK_STREAM)) {
    // Listening starts here, so a client can connect over TCP before the test gets round to
    // accept.
    listen(listener_.get(), 1);
  }

  // With MSG_DONTWAIT, empty when no query has come.
  Bytes receive(int flags = 0) {
    Bytes query(600);
    socklen_t size = sizeof client;
    // Notes the sender in client, which is where send() replies to. An error or a timeout gives
    // -1, which becomes an empty query.
    const ssize_t length = recvfrom(datagrams_.get(), query.data(), query.size(), flags,
                                    reinterpret_cast<sockaddr*>(&client), &size);
    return query.slice(0, std::max<ssize_t>(length, 0));
  }
  size_t unanswered() {
    // Empties the queue, so a second call counts new queries only.
    size_t count = 0;
    while (!receive(MSG_DONTWAIT).empty()) ++count;
    return count;
  }
  void send(const Bytes& reply) {
    sendto(datagrams_.get(), reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&client),
           sizeof client);
  }

  // Answers one query over TCP with the first `bytes` of its echo, one at a time, and closes.
  void dribble(size_t bytes) {
    const FileDescriptor stream{accept(listener_.get(), nullptr, nullptr)};
    // The request has 21 bytes: 2 of length, 12 of header, 3 for the name "s." and 4 for type and
    // class.
    Bytes reply(21);
    ASSERT_EQ(recv(stream.get(), reply.data(), reply.size(), MSG_WAITALL), 21);
    // Byte 4 is the third of the message, behind the length; its top bit turns the query into a
    // reply.
    reply[4] |= 0x80;
    for (const uint8_t byte : reply.slice(0, bytes)) ::send(stream.get(), &byte, 1, MSG_NOSIGNAL);
  }

  // Has to be declared before the two sockets, because bound() reads it while they are being
  // initialized.
  IAddress address;
  sockaddr_in client{};

 private:
  FileDescriptor bound(int type) const {
    FileDescriptor made{socket(AF_INET, type, 0)};
    const sockaddr_in local{AF_INET, htons(53), load<in_addr>(address.address)};
    EXPECT_EQ(bind(made.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local), 0);
    // A query that never comes fails the test instead of holding it up.
    const timeval patience{.tv_sec = 30};
    setsockopt(made.get(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    return made;
  }

  FileDescriptor datagrams_;
  FileDescriptor listener_;
};

// Echoes a query as its own reply: the top bit of byte 2 marks a response, and byte 3 holds the
// code. It works on a copy, so the query is still there to compare with.
Bytes answered(Bytes query, uint8_t replyCode = 0) {
  query[2] |= 0x80;
  query[3] = replyCode;
  return query;
}

class DnsRequests : public DnsTest {
 protected:
  int32_t request(const IAddress& server, uint32_t flags = 7, uint32_t timeoutMs = 30'000) {
    return DNSRequest(flags, &server, timeoutMs, "s.", 33, 1, size32(reply), reply.data());
  }
  // The request runs on a thread of its own, so the test can play the server meanwhile. It writes
  // to reply, which the test may read only after get().
  std::future<int32_t> start(const PlayedServer& server, uint32_t flags = 7) {
    return std::async(std::launch::async, [&, flags] { return request(server.address, flags); });
  }
  int32_t requestFrom(IAddress* path) {
    // answeredBy receives the index in the path of the server that replied.
    return DNSPathRequest(7, path, "s.", 33, 1, size32(reply), reply.data(), &answeredBy);
  }

  // Room for the two length bytes and a plain UDP message of 512. One byte less is refused.
  Bytes reply = Bytes(514);
  uint32_t answeredBy = 99;
};

TEST_F(DnsRequests, TakeOnlyTheAnswerOfTheServerThatWasAsked) {
  PlayedServer server{"127.0.0.1"};
  PlayedServer impostor{"127.0.0.2"};
  std::future<int32_t> result = start(server);
  const Bytes query = server.receive();
  // Behind the identifier: recursion desired, one question, no records, then "s.", type 33 and
  // class 1.
  EXPECT_EQ(query.slice(2), hex("0100 0001 0000 0000 0000 017300 0021 0001"));
  // The forged reply has the right identifier and port, arrives first and differs in its sender
  // alone. Had it been taken, reply would hold code 3.
  impostor.client = server.client;
  impostor.send(answered(query, 3));
  server.send(answered(query));
  EXPECT_EQ(result.get(), 0);
  // The reply gets a length prefix even over UDP: 19 is 12 of header, 3 of name and 4 of type and
  // class.
  EXPECT_EQ(reply.slice(0, 21), Bytes{}.be16(19).raw(answered(query)));

  // Without TCP a truncated reply has to do.
  result = start(server, DNS_REQUEST_UDP);
  const Bytes plain = server.receive();
  EXPECT_EQ(plain.slice(2, 2), hex("0000"));
  // 0x82 is the response bit together with the one for a truncated message.
  server.send(plain.slice(0, 2).raw(hex("8200")).raw(query.slice(4)));
  EXPECT_EQ(result.get(), 0);
}

TEST_F(DnsRequests, RefuseTheAnswerToAnotherQuestion) {
  PlayedServer server{"127.0.0.1"};
  // The flipped bit falls in turn on the identifier, the response mark, the number of questions
  // and the letter of the name.
  for (const size_t spoiled : {1, 2, 5, 13}) {
    std::future<int32_t> result = start(server);
    Bytes answer = answered(server.receive());
    answer[spoiled] ^= 0x80;
    server.send(answer);
    EXPECT_EQ(result.get(), ERR_INVALID_RESPONSE) << spoiled;
  }
  // Nothing at all, one byte less than a header, and a question that breaks off inside its name.
  for (const size_t size : {0, 11, 13}) {
    std::future<int32_t> result = start(server);
    server.send(answered(server.receive()).slice(0, size));
    EXPECT_EQ(result.get(), ERR_INVALID_RESPONSE) << size;
  }
}

// An identifier that follows from the last one would let a forger answer before the server does.
TEST_F(DnsRequests, CarryIdentifiersThatCannotBeForeseen) {
  PlayedServer server{"127.0.0.1"};
  std::vector<uint16_t> steps;
  uint16_t last = 0;
  for (int query = 0; query < 4; ++query) {
    std::future<int32_t> result = start(server);
    Bytes guessed = answered(server.receive());
    const uint16_t identifier = static_cast<uint16_t>(guessed[0] << 8 | guessed[1]);
    // Subtracting in 16 bits keeps the step right when the identifier wraps: from 0xFFFF to 0 is
    // 1.
    if (query > 0) steps.push_back(static_cast<uint16_t>(identifier - last));
    last = identifier;

    // The reply carries the identifier that a counter would use next, and the client has to refuse
    // it.
    guessed[0] = static_cast<uint8_t>((identifier + 1) >> 8);
    guessed[1] = static_cast<uint8_t>(identifier + 1);
    server.send(guessed);
    EXPECT_EQ(result.get(), ERR_INVALID_RESPONSE) << query;
  }
  EXPECT_THAT(steps, testing::Not(testing::Each(1)));
}

TEST_F(DnsRequests, NeedTheWholeReplyOverTcp) {
  PlayedServer server{"127.0.0.1"};
  // The connection closes before the length, in the middle of it, one byte before the end, and
  // after the whole reply.
  for (const auto& [bytes, error] : {std::pair<int, int32_t>{0, ERR_REMOTE_FAILURE},
                                     {1, ERR_REMOTE_FAILURE},
                                     {20, ERR_REMOTE_FAILURE},
                                     {21, 0}}) {
    std::future<int32_t> result = start(server, DNS_REQUEST_TCP);
    server.dribble(bytes);
    EXPECT_EQ(result.get(), error) << bytes;
  }
}

TEST_F(DnsRequests, CheckTheirArgumentsAndWorkAgainAfterARestart) {
  PlayedServer server{"127.0.0.1"};
  EXPECT_EQ(request(server.address, DNS_REQUEST_RECURSE), ERR_INVALID_TRANSPORT);
  // The first four bytes of this IPv6 address are 7f 00 00 01. A client that ignored the length
  // would reach the played server at 127.0.0.1.
  EXPECT_EQ(request(ipAddress("7f00:1::")), ERR_INVALID_TRANSPORT);
  EXPECT_EQ(DNSRequest(7, &server.address, 1, "s.", 1, 1, 513, reply.data()),
            ERR_INSUFFICIENT_BUFFER);

  // No reply buffer is large enough for a name that does not fit the request.
  std::string endless;
  while (endless.size() < 600) endless += "a.";
  uint32_t count = 0;
  EXPECT_EQ(DNSGetAddressesOfHost(defaultDnsPath().data(), endless.c_str(), 0, &count, nullptr),
            ERR_INSUFFICIENT_BUFFER);

  NCExit();
  EXPECT_EQ(request(server.address), ERR_UNREACHABLE_SERVER);
  // Needed for the next request, and also because TearDown stops the layer once more.
  ASSERT_EQ(NCInit(nullptr), 0);
  EXPECT_EQ(request(server.address, 7, 1), ERR_CONNECTION_TIMED_OUT);
  // The one query that arrived is the one that timed out; the refused calls sent nothing.
  EXPECT_EQ(server.unanswered(), 1U);
}

TEST_F(DnsRequests, PassOverServersThatAreAbsentOrRefuse) {
  serve("");
  PlayedServer refusing{"127.0.0.2"};
  // Nobody listens at the first address, the second replies with code 5, and the third is dnsmasq.
  // It has no record of "s.", but that too is an answer and ends the search.
  IAddress path[] = {ipAddress("127.0.0.3"), refusing.address, ipAddress("127.0.0.1"), {}};
  std::future<int32_t> result = std::async(std::launch::async, [&] { return requestFrom(path); });
  refusing.send(answered(refusing.receive(), 5));
  EXPECT_EQ(result.get(), 0);
  EXPECT_EQ(answeredBy, 2U);
  // The call marks the servers that failed in the caller's own path.
  EXPECT_EQ(std::tuple(path[0].flags, path[1].flags, path[2].flags), std::tuple(0x20, 0x20, 0));

  EXPECT_EQ(requestFrom(path), 0);
  // Thanks to those marks, the second request does not try the refusing server again.
  EXPECT_EQ(refusing.unanswered(), 0U);
}

TEST_F(DnsRequests, GiveUpASilentServerAfterThreeTries) {
  PlayedServer silent{"127.0.0.1"};
  IAddress path[] = {silent.address, {}};
  // A shutdown makes every wait time out at once.
  const FileDescriptor readable{open("/dev/null", O_RDONLY)};
  // Reading from /dev/null is possible at any time, so the shutdown appears to have been
  // signalled.
  DHShutdownFd = readable.get();
  EXPECT_EQ(requestFrom(path), ERR_ALL_REFERRALS_FAILED);
  EXPECT_EQ(requestFrom(path), ERR_ALL_REFERRALS_FAILED);
  EXPECT_EQ(request(silent.address, DNS_REQUEST_TCP), ERR_CONNECTION_TIMED_OUT);
  // The descriptor is global and closes with this test, so it has to be withdrawn.
  DHShutdownFd = -1;
  // All three come from the first call. The second finds the server marked and sends nothing, and
  // the TCP request adds no datagram.
  EXPECT_EQ(silent.unanswered(), 3U);
  // Silence leaves another mark than the 0x20 of a server that is absent or refuses.
  EXPECT_EQ(path[0].flags, 0x40U);
}

}  // namespace
}  // namespace vtx::test
