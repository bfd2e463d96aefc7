#include "dclient/core/server/extensions.h"

#include <gmock/gmock.h>

#include "dclient/core/context/connection.h"
#include "tests/support/library_fixtures.h"

namespace vtx::test {
namespace {

using testing::ElementsAre;

constexpr uint32_t kExtension = 0x80010203;

Bytes firstPacket(const Bytes& data, uint32_t length, uint32_t room, uint32_t handle = 0) {
  return Bytes{}
      .be16(0xFFFF)
      .u32(kExtension)
      .u32(handle)
      .u16(data.size())
      .words({length, room})
      .raw(data);
}
Bytes laterPacket(const Bytes& data, uint32_t handle) {
  return Bytes{}.be16(0xFFFF).u32(kExtension).u32(handle).u16(data.size()).raw(data);
}
Bytes firstAnswer(uint32_t handle, const Bytes& data = {}, uint32_t length = 0) {
  return Bytes{}.u32(handle).u16(data.size()).u32(length).raw(data);
}
Bytes laterAnswer(uint32_t handle, const Bytes& data) {
  return Bytes{}.u32(handle).u16(data.size()).raw(data);
}

class ExtensionTest : public ConnectedTest {
 protected:
  void script(const std::vector<Bytes>& answers) {
    server.clear();
    for (const Bytes& answer : answers) server.replyRaw(kWrqCallExtension, answer);
  }

  int32_t call(const Bytes& request, uint32_t room, const std::vector<Bytes>& answers) {
    script(answers);
    reply = Bytes(room);
    const int32_t result =
        DDCWRQXRequest(context, kExtension, request.size(), request.data(), reply.data(), &room);
    reply.resize(room);
    return result;
  }

  std::vector<Bytes> packets() const { return server.rawRequests(kWrqCallExtension); }

  Bytes reply;
};

TEST_F(ExtensionTest, UsesOnePacketWhileBothWaysFitIt) {
  ASSERT_EQ(call(pattern(523), 530, {Bytes{}.u16(530).raw(pattern(530))}), 0);
  EXPECT_THAT(packets(), ElementsAre(Bytes{}.be16(529).u32(kExtension).u16(530).raw(pattern(523))));
  EXPECT_EQ(reply, pattern(530));

  script({Bytes{}.u16(0)});
  EXPECT_EQ(DDCWRQXRequest(context, kExtension, 9, nullptr, nullptr, nullptr), 0);
  EXPECT_THAT(packets(), ElementsAre(Bytes{}.be16(6).u32(kExtension).u16(0)));

  ASSERT_EQ(call({}, 531, {firstAnswer(1)}), 0);
  EXPECT_THAT(packets(), ElementsAre(firstPacket({}, 0, 531)));
  ASSERT_EQ(call(pattern(524), 0, {firstAnswer(1), firstAnswer(2)}), 0);
  EXPECT_EQ(packets().size(), 2U);
}

TEST_F(ExtensionTest, CarriesLongMessagesUnderTheLatestHandle) {
  const Bytes request = pattern(1500);
  const Bytes answer = pattern(1100);
  ASSERT_EQ(call(request, 2000,
                 {firstAnswer(7), firstAnswer(8), firstAnswer(9, answer.slice(0, 524), 1100),
                  laterAnswer(10, answer.slice(524, 100)), laterAnswer(11, answer.slice(624))}),
            0);
  const Bytes last = request.slice(1030);
  EXPECT_THAT(packets(), ElementsAre(firstPacket(request.slice(0, 511), 1500, 2000),
                                     laterPacket(request.slice(511, 519), 7), laterPacket(last, 8),
                                     laterPacket(last, 9), laterPacket(last, 10)));
  EXPECT_EQ(reply, answer);
}

TEST_F(ExtensionTest, GathersAndScattersAndCutsTheReplyToItsRoom) {
  ConnHandle connection = VTX_NO_HANDLE;
  ASSERT_EQ(DCGetContextInfo(context, nullptr, &connection), 0);
  Bytes data = pattern(600);
  const NCFRAGMENT request[] = {{&data[0], 10}, {nullptr, 0}, {&data[10], 590}};
  Bytes head(3);
  Bytes tail(7);
  NCFRAGMENT room[] = {{head.data(), 3}, {tail.data(), 7}};
  uint32_t length = 0;
  const auto callWithAnswerOf = [&](uint32_t size) {
    script({firstAnswer(1), firstAnswer(2, pattern(size), size)});
    return FraggedWRQXRequest(connection, kExtension, 3, request, 2, room, &length);
  };

  ASSERT_EQ(callWithAnswerOf(50), 0);
  EXPECT_THAT(packets(), ElementsAre(firstPacket(data.slice(0, 511), 600, 10),
                                     laterPacket(data.slice(511), 1)));
  EXPECT_EQ(length, 10U);
  EXPECT_EQ(Bytes{head}.raw(tail), pattern(10));

  ASSERT_EQ(callWithAnswerOf(5), 0);
  EXPECT_EQ(room[0].length, 3U);
  EXPECT_EQ(room[1].length, 2U);
}

TEST_F(ExtensionTest, BelievesNoLengthInAReply) {
  const Bytes begun = firstAnswer(1, pattern(4), 9);
  const struct {
    const char* name;
    uint32_t room;
    std::vector<Bytes> answers;
  } cases[] = {
      {"no length", 8, {hex("00")}},
      {"more than arrived", 8, {Bytes{}.u16(5).fill(4)}},
      {"more than the room", 8, {Bytes{}.u16(9).fill(8)}},
      {"no handle", 600, {hex("01 02")}},
      {"no total", 600, {Bytes{}.u32(1).u16(0)}},
      {"first piece short", 600, {begun.slice(0, begun.size() - 1)}},
      {"later piece short", 600, {begun, Bytes{}.u32(2).u16(5).fill(4)}},
      {"no progress", 600, {begun, laterAnswer(2, {})}},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(call({}, row.room, row.answers), ERR_REMOTE_FAILURE) << row.name;
    EXPECT_EQ(reply, Bytes{}) << row.name;
  }

  EXPECT_EQ(call({}, 600, {begun}), ERR_UNKNOWN_REQUEST);
  EXPECT_EQ(reply, Bytes{});
}

TEST_F(ExtensionTest, LooksUpAName) {
  const Bytes description = Bytes{}.u32(kExtension).raw(pattern(76));
  uint32_t number = 0;
  Bytes version(VTX_EXTENSION_VERSION_SIZE);
  Bytes query(VTX_EXTENSION_QUERY_DATA_SIZE);
  const auto lookUp = [&](const std::string& name) {
    return DDCWRQXGetInfoByName(context, name.c_str(), &number, version.data(), query.data());
  };

  server.replyRaw(kWrqFindExtension, description);
  ASSERT_EQ(lookUp("ECHO"), 0);
  EXPECT_THAT(server.rawRequests(kWrqFindExtension), ElementsAre(hex("00 06 02 04").chars("ECHO")));
  EXPECT_EQ(number, kExtension);
  EXPECT_EQ(version, description.slice(4, 3));
  EXPECT_EQ(query, description.slice(40, 32));

  server.replyRaw(kWrqFindExtension, description.slice(0, 71));
  EXPECT_EQ(lookUp(std::string(255, 'x')), ERR_REMOTE_FAILURE);
  EXPECT_EQ(server.rawRequests(kWrqFindExtension).back().slice(0, 4), hex("01 01 02 ff"));
  EXPECT_EQ(lookUp(std::string(256, 'x')), ERR_INVALID_PARAMETER);
}

}  // namespace
}  // namespace vtx::test
