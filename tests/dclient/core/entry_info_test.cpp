#include "dclient/core/server/entry_info.h"

#include <gmock/gmock.h>

#include "dclient/core/messages/result_area.h"
#include "tests/support/library_fixtures.h"
#include "vtx/server_info.h"

namespace vtx::test {
namespace {

constexpr uint32_t kEntryInfoRoom = 9828;

class EntryInfoTest : public ConnectedTest {
 protected:
  int32_t get(uint32_t mask, Bytes reply, size_t size = 1000) {
    server.reply(std::move(reply));
    buffer = Bytes(size);
    return DDCGetEntryInfo(context, mask, size, buffer.data());
  }

  Bytes buffer;
};

TEST_F(EntryInfoTest, AsksInTheFormOfTheContext) {
  const auto row = [this](const char* name, uint32_t general, uint32_t extended, uint32_t sent) {
    const auto call = [=, this] {
      setFlags(0, CTX_TYPED_NAMES | CTX_UNICODE | CTX_TUNED_NAMES | CTX_ENTRY_OPTION);
      setFlags(general);
      DDCSetContextFlagSet(context, CTX_SET_EXTENDED, extended, 0);
      uint32_t flags = 0;
      return DDCGetEntryInfo(context, ENTRY_FLAGS, sizeof flags, &flags);
    };
    return CallCase{
        name,           call,          Verb::ReadObjectInfo, Bytes{}.words({2, sent, 4, kEntryID}),
        kEntryInfoRoom, Bytes{}.u32(1)};
  };
  expectCalls({
      row("typeless", 0, 0, 0x03),
      row("tuned needs UTF-16", CTX_TYPED_NAMES | CTX_TUNED_NAMES, 0, 0x02),
      row("tuned", CTX_TYPED_NAMES | CTX_TUNED_NAMES | CTX_UNICODE, 0, 0x08),
      row("options", CTX_TYPED_NAMES | CTX_ENTRY_OPTION, CTXE_ENTRY_OPTION, 0x62),
  });
}

TEST_F(EntryInfoTest, FillsTheStructOfAllFields) {
  struct Record {
    uint32_t returned, first[4];
    TIMESTAMP stamps[2];
    uint32_t second[4];
    void *class1, *rdn, *dns[3];
    uint32_t third;
    void* class2;
    uint32_t optional[2];
    void* optionalDNs[2];
    uint32_t last[4];
  };
  Bytes reply = Bytes{}.words({UINT32_MAX, 1, 2, 3, 4, 5, 0x70006, 8, 9, 10, 11, 12, 13});
  reply.string(u"User").align().string(u"CN=Ann").align();
  reply.string(u"\\TREE\\O=A").align().string(u"\\TREE\\O=Bb").align().string(u"\\TREE\\O=Cc");
  reply.align().u32(14).string(u"Role").align().words({15, 16});
  reply.string(u"\\TREE\\O=Dd").align().string(u"\\TREE\\O=Ee").align().words({17, 18, 19, 20});

  for (const bool unicode : {false, true}) {
    useUnicode(unicode);
    ASSERT_EQ(DDCSetContextBaseDN(context, nullptr, DotDelims), 0);
    ASSERT_EQ(get(UINT32_MAX, reply), 0);
    const auto record = load<Record>(buffer.data());
    EXPECT_EQ(buffer.slice(0, 13 * 4), reply.slice(0, 13 * 4));
    EXPECT_THAT((std::vector{text(record.class1), text(record.rdn), text(record.dns[0]),
                             text(record.dns[1]), text(record.dns[2]), text(record.class2),
                             text(record.optionalDNs[0]), text(record.optionalDNs[1])}),
                testing::ElementsAre(u"User", u"CN=Ann", u"O=A.TREE", u"O=Bb.TREE", u"O=Cc.TREE",
                                     u"Role", u"O=Dd.TREE", u"O=Ee.TREE"));
    EXPECT_EQ(record.third, 14U);
    EXPECT_THAT(record.optional, testing::ElementsAre(15, 16));
    EXPECT_THAT(record.last, testing::ElementsAre(17, 18, 19, 20));
  }
  EXPECT_EQ(WGetEntryInfoStructSize(UINT32_MAX, 1), sizeof(Record));
}

TEST_F(EntryInfoTest, GivesDefaultsForWhatTheServerLeftOut) {
  struct Record {
    uint32_t returned;
    void* rdn;
    uint32_t absent;
    void* absentDN;
    uint32_t absentZero;
  };
  constexpr uint32_t kSent = ENTRY_RETURNED_FIELDS | ENTRY_RDN;
  // The reply ends with the name, unpadded.
  ASSERT_EQ(get(kSent | ENTRY_OPTIONAL_NUMBER_1 | ENTRY_OPTIONAL_DN_1 | ENTRY_OPTIONAL_NUMBER_6,
                Bytes{}.u32(kSent).string(u"Ab")),
            0);
  const auto record = load<Record>(buffer.data());
  EXPECT_EQ(record.absent, UINT32_MAX);
  EXPECT_EQ(text(record.absentDN), u"TREE");
  EXPECT_EQ(record.absentZero, 0U);
}

TEST_F(EntryInfoTest, RefusesShortRepliesAndSmallBuffers) {
  const Bytes name = Bytes{}.string(u"Ab");
  EXPECT_EQ(get(ENTRY_FLAGS, hex("01 02 03")), ERR_INVALID_RESPONSE);
  EXPECT_EQ(get(ENTRY_TIME_STAMP_1, Bytes(7)), ERR_INVALID_RESPONSE);
  EXPECT_EQ(get(ENTRY_FLAGS | ENTRY_RDN, {}), ERR_INVALID_RESPONSE);
  EXPECT_EQ(get(ENTRY_RDN | ENTRY_DN, name), ERR_INVALID_RESPONSE);
  EXPECT_EQ(get(ENTRY_RDN, name.slice(0, 8)), ERR_INVALID_REQUEST);

  useUnicode(false);
  EXPECT_EQ(get(ENTRY_FLAGS, Bytes(4), 3), ERR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(get(ENTRY_RDN, name, sizeof(void*) + 2), ERR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(get(ENTRY_RDN, name, sizeof(void*) + 3), 0);
  EXPECT_EQ(DDCGetEntryInfo(context, ENTRY_FLAGS, 4, nullptr), ERR_INVALID_PARAMETER);
}

TEST_F(EntryInfoTest, RecordsFormAnArrayAndOneThatDoesNotFitChangesNothing) {
  struct Record {
    void* rdn;
    uint32_t number;
  } records[3];
  useUnicode(false);
  // Sections are padded from their own start, which is odd here.
  const Bytes section = Bytes{}.string(u"Ab").align().u32(7);
  const Bytes message = Bytes{}.u8(0).raw(section).raw(section).raw(section);
  Reader reply{message};
  reply.skip(1);
  ResultArea area{context, records, sizeof records};

  constexpr uint32_t kMask = ENTRY_RDN | ENTRY_NUMBER_8;
  ASSERT_EQ(getEntryInfo(reply, kMask, area), 0);
  ASSERT_EQ(getEntryInfo(reply, kMask, area), 0);
  EXPECT_EQ(getEntryInfo(reply, kMask, area), ERR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(text(records[1].rdn), u"Ab");
  EXPECT_EQ(records[1].number, 7U);
  EXPECT_EQ(reply.remaining(), section.size());
  EXPECT_TRUE(area.ok());
  EXPECT_EQ(area.room(), sizeof(Record) - 2 * sizeof "Ab");
}

TEST_F(EntryInfoTest, CursorFormsMoveOnAndSpareAWordInAMisalignedRecord) {
  useUnicode(false);
  constexpr uint32_t kMask = ENTRY_TIME_STAMP_1 | ENTRY_RDN;
  const Bytes section = Bytes{}.words({1, 2}).string(u"Ab");
  const uint8_t* const end = section.data() + section.size();
  buffer = Bytes(64);
  const uint8_t* cursor = section.data();
  uint8_t* record = &buffer[2];
  uint8_t* top = &buffer[63];

  ASSERT_EQ(WGetAndBufferEntryInfo(context, &cursor, end, kMask, &record, &top), 0);
  EXPECT_EQ(cursor, end);
  EXPECT_EQ(record, &buffer[2 + 12 + sizeof(void*)]);
  EXPECT_EQ(load<uint8_t*>(&buffer[2 + 12]), &buffer[60]);
  EXPECT_EQ(top, &buffer[60]);

  const auto decode = [&](size_t recordLimit, size_t bottom) {
    return WGetEntryInfoWithStruct(context, &cursor, end, kMask, &record, &buffer[recordLimit],
                                   &buffer[bottom], &top);
  };
  cursor = section.data();
  record = buffer.data();
  EXPECT_EQ(decode(7 + sizeof(void*), 57), ERR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(decode(8 + sizeof(void*), 58), ERR_INSUFFICIENT_BUFFER);
  ASSERT_EQ(decode(8 + sizeof(void*), 57), 0);
  EXPECT_EQ(record, &buffer[8 + sizeof(void*)]);
  EXPECT_EQ(text(load<void*>(&buffer[8])), u"Ab");
}

TEST_F(EntryInfoTest, GivesTheEntryAsASpecifier) {
  ESpec specifier{};
  buffer = Bytes(200);
  ASSERT_EQ(run([&] { return DCGetESpec(context, &specifier, buffer.size(), buffer.data()); },
                {{Verb::ReadObjectInfo, Bytes{}.words({2, 0x18, 0x2000, kEntryID}), kEntryInfoRoom,
                  Bytes{}.string(u"CN=Ann.O=Sales")}}),
            0);
  ASSERT_EQ(specifier.type, ESPEC_NAME);
  EXPECT_EQ(std::u16string{specifier.named.name}, u".CN=Ann.O=Sales.TREE.");
}

class ServerInfoTest : public ConnectedTest {
 protected:
  const Bytes referral = Bytes{}.words({1, TRANSPORT_TCP}).counted(hex("02 0c 0a 00 00 01"));
  const Bytes nameReply = Bytes{}.string(u"\\TREE\\CN=S").align().raw(referral);
};

TEST_F(ServerInfoTest, GivesTheNameAndAddressesFromAReplyOfAnySize) {
  ASSERT_EQ(DDCSetContextBaseDN(context, nullptr, TypelessDotDelims), 0);
  Bytes name(VTX_LOCAL_DN_SIZE);
  Bytes addresses(referral.size());
  uint32_t size = 0;
  const auto call = [&] {
    return DDCGetServerName(context, name.data(), addresses.size(), &size,
                            reinterpret_cast<Referral*>(addresses.data()));
  };
  const Bytes request = Bytes{}.words({0, 3});
  ASSERT_EQ(run(call, {{Verb::GetServerNetAddress, request, 8192, {}, ERR_INSUFFICIENT_BUFFER},
                       {Verb::GetServerNetAddress, request, 16384, nameReply}}),
            0);
  EXPECT_EQ(text(name.data()), u"S.TREE");
  EXPECT_EQ(addresses, referral);

  addresses.pop_back();
  server.reply(nameReply);
  EXPECT_EQ(call(), ERR_INSUFFICIENT_BUFFER);
  server.reply(nameReply.slice(0, nameReply.size() - 1));
  EXPECT_EQ(call(), ERR_REMOTE_FAILURE);

  size = 0;
  server.reply(nameReply);
  EXPECT_EQ(DDCGetServerName(context, nullptr, 0, &size, nullptr), 0);
  EXPECT_EQ(size, referral.size());
}

TEST_F(ServerInfoTest, StopsGrowingForAServerThatNeverHasEnough) {
  server.otherwise([](auto&&...) { return refusal(ERR_INSUFFICIENT_BUFFER); });
  EXPECT_EQ(DDCGetServerName(context, nullptr, 0, nullptr, nullptr), ERR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(server.lastVerb().replyRoom, 1024U * 1024);
}

// The server's name goes on to be resolved, which would measure a tuned name by its counts.
TEST_F(ServerInfoTest, RefusesANameThatWouldPassForATunedOne) {
  useUnicode();
  server.reply(Bytes{}.string(u"\\\xFFFF").align().raw(referral));
  Bytes name(VTX_DN_SIZE);
  EXPECT_EQ(DDCGetServerName(context, name.data(), 0, nullptr, nullptr), ERR_REMOTE_FAILURE);
}

TEST_F(ServerInfoTest, TellsTheConnectedAddresses) {
  TransportType type = 0;
  Bytes address(ADDRESS_SIZE_PORT_IPV4);
  EXPECT_EQ(DDCGetConnectedAddress(context, &type, address.size(), nullptr, address.data()), 0);
  EXPECT_EQ(type, TRANSPORT_TCP);
  EXPECT_EQ(address, server.address());
  EXPECT_EQ(DDCGetConnectedAddress(newContext(), &type, 0, nullptr, nullptr),
            ERR_INVALID_CONN_HANDLE);

  NCADDRESS records[2];
  uint32_t needed = 0;
  uint32_t count = 0;
  ASSERT_EQ(DDCGetConnTblAddresses(sizeof records, &needed, &count, records), 0);
  ASSERT_EQ(count, 1U);
  EXPECT_EQ(Bytes(records[0].data, records[0].length), server.address());
}

}  // namespace
}  // namespace vtx::test
