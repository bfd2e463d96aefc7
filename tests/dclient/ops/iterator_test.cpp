#include "vtx/iterator.h"

#include "tests/dclient/ops/search_recorder.h"
#include "vtx/memory.h"

namespace vtx::test {
namespace {

using Recorder = SearchRecorder;

constexpr uint32_t kNone = VTX_NO_ITERATION;
constexpr uint32_t kSize = 200;

class IteratorTest : public ConnectedTest {
 protected:
  void SetUp() override {
    ConnectedTest::SetUp();
    useUnicode(false);
    setFlags(CTX_TYPED_NAMES);
    iterator.context = context;
  }
  void TearDown() override {
    DMFree(iterator.commands);
    ConnectedTest::TearDown();
  }

  static int32_t onResult(DCIter* result, void* user) {
    Recorder::note(user, "#" + std::to_string(result->code));
    return 1;
  }

  int32_t add(uint32_t command) {
    return DDCIteratorToCB(command, &iterator, kSize, onResult, Recorder::onEntry,
                           Recorder::onValue, &seen);
  }
  Bytes batch() const { return Bytes(iterator.commands, iterator.commandsEnd); }

  int32_t send(const std::vector<VerbExchange>& exchanges) {
    seen.events.clear();
    return run([this] { return add(ITER_SEND); }, exchanges);
  }

  static VerbExchange asking(uint32_t iteration, uint32_t token, Bytes reply, int32_t code = 0) {
    return {Verb::Iterator,
            Bytes{}.words({0, 2, iteration, kEntryID, 2, token, 1, 0x1000, 0, 0, 1, 0, 7}),
            kSize + 512, std::move(reply), code};
  }
  static VerbExchange closed(uint32_t iteration = kNone) {
    return closing(iteration, Verb::Iterator);
  }
  static Bytes entries(uint32_t iteration, uint32_t code, const std::vector<std::u16string>& rdns) {
    return Bytes{}.words({iteration, 0, code, 0, INFO_VALUES, 0}).raw(foundEntries(rdns)).align();
  }

  DCSearchFilter filter{.scope = 2, .mask = ENTRY_RDN, .infoType = INFO_VALUES};
  DCIter iterator{.filter = &filter};
  Recorder seen;
};

TEST_F(IteratorTest, WritesEachCommandWithItsArguments) {
  const DCIterKey keys[] = {{ITER_KEY_ATTRIBUTE, "Room"}, {3, "unsent"}};
  const DCVALUE item{.type = ITEM_ATTRIBUTE, .attribute = "Room"};
  const DCSearchExp expression{SEARCH_ITEM, &item};
  filter.expression = &expression;
  iterator = {.context = context,
              .argument1 = 55,
              .argument2 = 66,
              .argument3 = 77,
              .argument4 = 88,
              .argument5 = 99,
              .argument6 = 110,
              .filter = &filter,
              .argument7 = 120,
              .attribute = "Room",
              .text = "CN=A",
              .keyCount = 2,
              .keys = keys};
  const Bytes room = Bytes{}.string(u"Room").align();
  const Bytes value = Bytes{}.string(u"CN=A").align();
  const auto expect = [&](std::initializer_list<uint32_t> commands, const Bytes& arguments) {
    for (const uint32_t command : commands) {
      iterator.commandsEnd = iterator.commands;
      EXPECT_EQ(add(command), 0);
      EXPECT_EQ(batch(), Bytes{}.u32(command).raw(arguments));
    }
  };
  expect({1, 2, 4, 5, 6, 9, 19, 20, 21, 22, 23, 24, 26}, {});
  expect({3, 27}, Bytes{}.words({66, 77, 88}));
  expect({8, 10}, Bytes{}.u32(66));
  expect({11, 12}, Bytes{}.words({66, 99}));
  expect({13}, Bytes{}.words({110, 66}));
  expect({14}, Bytes{}.u32(55));
  expect({15}, Bytes{}.words({2, 0}).raw(room).u32(3));
  expect({16}, Bytes{}.words({0, 15}).raw(room));
  expect({17}, Bytes{}.words({66, 120}));
  expect({18, 25}, Bytes{}.u32(99).raw(value));
  iterator.argument5 = ITER_KEY_ATTRIBUTE;
  expect({18, 25}, Bytes{}.u32(0).raw(room).raw(value));
  iterator.filter = nullptr;
  expect({16}, Bytes{}.words({1, 0}));

  const std::string tooLong(VTX_MAX_RDN_LENGTH + 1, 'x');
  iterator.text = tooLong.c_str();
  EXPECT_EQ(add(ITER_TEXT_1), 0);
  iterator.argument5 = ITER_KEY_RDN;
  EXPECT_EQ(add(ITER_TEXT_1), ERR_INVALID_RDN);
}

TEST_F(IteratorTest, SendsTheBatchInOneRequest) {
  const void* const names[] = {"Room", nullptr};
  const DCAttributeSelection selection{
      .extendedReplicas = 1, .attributes = names, .timeStamp = {100, 2, 3}};
  filter.selection = &selection;
  filter.options = SEARCH_SERVER_OPTION_1;
  DDCSetContextFlagSet(context, CTX_SET_EXTENDED, CTXE_QUERY_OPTION_1 | CTXE_SEARCH_OPTION, 0);
  for (const uint32_t command : {1, 2, 9}) ASSERT_EQ(add(command), 0);
  const Bytes done = Bytes{}.words({kNone, 0, 7});
  const Bytes first = Bytes{}
                          .words({0, 0x14012, kNone, kEntryID, 2, 0, 1, 0x1000, 100, 0x30002, 0, 1})
                          .string(u"Room")
                          .align()
                          .words({1, 2, 9, 7});
  EXPECT_EQ(send({{Verb::Iterator, first, kSize + 512, done}, closed()}), 0);

  iterator.filter = nullptr;
  const Bytes second = Bytes{}.words({0, 0x4002, kNone, kEntryID, 0, 0, 1, 0x2000, 0, 0, 1, 0, 7});
  EXPECT_EQ(send({{Verb::Iterator, second, kSize + 512, done}, closed()}), 0);
}

TEST_F(IteratorTest, StoresEachResultInItsField) {
  const std::pair<std::vector<uint32_t>, uint32_t DCIter::*> rows[] = {
      {{1, 13, 14, 16, 18, 25}, nullptr},
      {{2}, &DCIter::result1},
      {{3, 27}, &DCIter::count},
      {{17}, &DCIter::result2},
      {{9}, &DCIter::result3},
      {{22}, &DCIter::result4},
      {{15, 21}, &DCIter::result5},
      {{19, 20, 23, 24}, &DCIter::result6},
  };
  for (const auto& [codes, field] : rows) {
    for (const uint32_t code : codes) {
      Bytes reply = Bytes{}.words({kNone, 0, code, 100 + code});
      if (field != nullptr) reply.u32(200 + code);
      EXPECT_EQ(send({asking(kNone, 0, reply.words({26, 7})), closed()}), 0);
      EXPECT_EQ(seen.log(), "#" + std::to_string(code) + "; #26; #7");
      EXPECT_EQ(iterator.status, 100 + code);
      EXPECT_TRUE(field == nullptr || iterator.*field == 200 + code) << code;
    }
  }

  EXPECT_EQ(send({asking(kNone, 0, Bytes{}.words({kNone, 0, 6, 0, 7})), closed()}), 0);
  EXPECT_EQ(iterator.commands, nullptr);
  EXPECT_EQ(iterator.commandsEnd, nullptr);
}

TEST_F(IteratorTest, AsksAgainWhileTheServerHasMore) {
  EXPECT_EQ(send({asking(kNone, 0, Bytes{}.words({5, 0, 4, 0, 77, 7})),
                  asking(5, 77, entries(6, 5, {u"A", u"B"}).words({1, 0})),
                  asking(6, 77, Bytes{}.words({8, 0, 99}), ERR_ITERATOR_BEGINNING_OF_FILE_HIT),
                  asking(8, 77, entries(kNone, 12, {u"C"}).u32(7), ERR_ITERATOR_END_OF_FILE_HIT),
                  closed()}),
            0);
  EXPECT_EQ(seen.log(), "#4; #7; A; T=A1; T=A2; B; T=B1; T=B2; #5; C; T=C1; T=C2; #12; #7");
  EXPECT_EQ(iterator.count, 1);
  EXPECT_EQ(batch(), Bytes{});
}

TEST_F(IteratorTest, ClosesTheIterationAndFreesTheBatchAtEveryEarlyEnd) {
  seen.answers = {{"T=A1", 5}};
  const std::tuple<VerbExchange, uint32_t, int32_t> rows[] = {
      {asking(kNone, 0, entries(6, 8, {u"A"})), 6, 5},
      {asking(kNone, 0, Bytes{}.words({6, 0, 10, 0, INFO_NAMES, 0, 0})), 6, ERR_REMOTE_FAILURE},
      {asking(kNone, 0, Bytes{}.words({6, 0, 11, 0, INFO_VALUES, 0, 1})), 6, ERR_REMOTE_FAILURE},
      {asking(kNone, 0, Bytes{}.words({6, 0, 2, 0})), 6, ERR_REMOTE_FAILURE},
      {asking(kNone, 0, {}), kNone, ERR_REMOTE_FAILURE},
      {asking(kNone, 0, Bytes{}.words({kNone, 0, 28})), kNone, ERR_INVALID_PARAMETER},
      {asking(kNone, 0, {}, ERR_NO_ACCESS), kNone, ERR_NO_ACCESS},
  };
  for (const auto& [exchange, iteration, result] : rows) {
    EXPECT_EQ(send({exchange, closed(iteration)}), result);
    EXPECT_EQ(iterator.commands, nullptr);
  }

  server.otherwise([](auto&, auto&) { return VerbReply{Bytes{}.words({6, 0, 7})}; });
  EXPECT_EQ(add(ITER_SEND), ERR_INVALID_RESPONSE);
  EXPECT_EQ(server.lastVerb().data, closed(6).request);
}

TEST_F(IteratorTest, GrowsTheBatchAndRefusesWhatItCannotTake) {
  Bytes expected;
  while (iterator.blockCount < 9) {
    ASSERT_EQ(add(ITER_COMMAND_1), 0);
    expected.u32(1);
  }
  EXPECT_EQ(expected.size(), 8 * 8192 - 256 + 8);

  EXPECT_EQ(add(0), ERR_INVALID_PARAMETER);
  EXPECT_EQ(DDCIteratorToCB(1, &iterator, 0, onResult, nullptr, nullptr, nullptr),
            ERR_INVALID_PARAMETER);
  EXPECT_EQ(DDCIteratorToCB(1, &iterator, 1, nullptr, nullptr, nullptr, nullptr),
            ERR_INVALID_PARAMETER);
  EXPECT_TRUE(batch() == expected);
  EXPECT_EQ(send({closed()}), ERR_INSUFFICIENT_BUFFER);

  for (const uint32_t command : {28, 16}) {
    ASSERT_EQ(add(ITER_COMMAND_1), 0);
    EXPECT_EQ(add(command), ERR_INVALID_PARAMETER);
    EXPECT_EQ(iterator.commands, nullptr);
  }
}

}  // namespace
}  // namespace vtx::test
