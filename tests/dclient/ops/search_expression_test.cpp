/*
 * Checks how search expression trees become request bytes and are read back. sampleBytes is the
 * byte image that the encoding and decoding tests share, and the fixture's encode and decode hand
 * their output to the tests through `encoded`. Decoding needs a server because the bytes do not
 * carry the syntax of a value; the fixture therefore installs a fallback reply that describes a
 * string attribute, and a test can queue another reply ahead of it. The last two tests cover a
 * host's default block and the attribute lookup itself.
 */
#include "vtx/search_expression.h"

#include <set>

#include <gmock/gmock.h>

#include "dclient/ops/search/default_expression.h"
#include "tests/support/library_fixtures.h"
#include "vtx/schema.h"

namespace vtx::test {
namespace {

Bytes name(std::u16string_view text) { return Bytes{}.string(text).align(); }

// A reply that defines one attribute. After the name come 0x11, the syntax, 2 and 64;
// DDCReadAttrDef hands them out in another order, as syntax, 0x11, 64, 2.
Bytes definition(uint32_t syntax) {
  return Bytes{}.words({VTX_NO_ITERATION, 1, 1}).raw(name(u"Name")).words({0x11, syntax, 2, 64, 0});
}

// 1(3(Name 7 "Ann"), 2(Name 15, time 30), match)
Bytes sampleBytes() {
  // Operators 1 and 2 are followed by a count of terms, while 3 goes straight on to its single
  // term: {3, 0, 7} is a one-term node, an item and the item's type. The time stamp is a length of
  // 8, then 100, then 3 << 16 | 2 = 0x00030002. The hex run starts with operator 0x34 = 52 and
  // pads the three bytes of "abc" to four.
  return Bytes{}
      .words({1, 3})
      .words({3, 0, 7})
      .raw(name(u"Name"))
      .raw(name(u"Ann"))
      .words({2, 2, 0, 15})
      .raw(name(u"Name"))
      .words({0, 30})
      .raw(name(u"Partition Creation Time"))
      .words({8, 100, 0x00030002})
      .raw(hex("34000000 03000000 616263 00 01 000000"))
      .raw(name(u"Name"))
      .raw(name(u"Bo"));
}

class SearchExpressionTest : public ConnectedTest {
 protected:
  void SetUp() override {
    ConnectedTest::SetUp();
    server.otherwise([](auto&, auto&) { return VerbReply{definition(SYNTAX_STRING_2)}; });
  }

  // The buffer is filled with 0xEE first, so padding that the encoder steps over without writing
  // shows up as a difference. `encoded` is then cut to what the cursor passed, so it comes out
  // empty when a failed call leaves the cursor at the start.
  int32_t encode(const DCSearchExp* expression, size_t room = 1000, uint32_t extended = 0) {
    encoded = Bytes(room, 0xEE);
    uint8_t* cursor = encoded.data();
    const int32_t result = DDCWPutSearchExp(context, extended, &cursor, cursor + room, expression);
    encoded.resize(static_cast<size_t>(cursor - encoded.data()));
    return result;
  }

  // Decodes all of `bytes`, and leaves in `encoded` what the tree encodes to.
  int32_t decode(const Bytes& bytes) {
    const uint8_t* cursor = bytes.data();
    DCSearchExp stale{};
    // The pointer starts at a stack object, so a failing call has to set it to null itself;
    // otherwise the free below would be handed `stale`.
    DCSearchExp* tree = &stale;
    const int32_t result = DDCWGetSearchExp(context, &cursor, cursor + bytes.size(), &tree);
    EXPECT_EQ(tree == nullptr, result != 0);
    EXPECT_EQ(cursor, bytes.data() + (result == 0 ? bytes.size() : 0));
    if (tree != nullptr) encode(tree, bytes.size());
    DDCWFreeSearchExp(tree);
    return result;
  }

  // Rewritten by encode. After a failed decode it still holds the earlier result, because there is
  // no tree to encode.
  Bytes encoded;
};

TEST_F(SearchExpressionTest, EncodesATreeDepthFirst) {
  for (const bool unicode : {true, false}) {
    useUnicode(unicode);
    const TIMESTAMP stamp{100, 2, 3};
    const DCVALUE ann{.type = ITEM_ATTRIBUTE_VALUE_1,
                      .syntax = SYNTAX_STRING_2,
                      .attribute = str(u"Name"),
                      .value = str(u"Ann")};
    const DCVALUE present{.type = ITEM_ATTRIBUTE, .attribute = str(u"Name")};
    // No attribute is given here: for type 30 the encoder writes the name "Partition Creation
    // Time" by itself.
    const DCVALUE time{.type = ITEM_TIME_2, .syntax = SYNTAX_TIME_STAMP, .value = &stamp};
    const DCVALUE bo{.syntax = SYNTAX_STRING_2, .attribute = str(u"Name"), .value = str(u"Bo")};
    // The option 9 goes out as 1, the word that follows the padded rule in sampleBytes.
    const DCExtensibleMatch match{.item = &bo, .rule = "abc", .ruleLength = 3, .option = 9};
    const DCSearchExp leaves[] = {{SEARCH_ITEM, &ann},
                                  {SEARCH_ITEM, &present},
                                  {SEARCH_ITEM, &time},
                                  {SEARCH_EXTENSIBLE_MATCH, &match}};
    const DCSearchSubExp one{1, {&leaves[0]}};
    const VTX_SEARCH_TERMS(2) two{2, {&leaves[1], &leaves[2]}};
    const DCSearchExp branches[] = {{SEARCH_ONE_TERM, &one}, {SEARCH_TERMS_2, &two}};
    const VTX_SEARCH_TERMS(3) three{3, {&branches[0], &branches[1], &leaves[3]}};
    const DCSearchExp root{SEARCH_TERMS_1, &three};

    EXPECT_EQ(encode(&root), 0);
    EXPECT_EQ(encoded, sampleBytes());
    for (size_t room = 1; room < sampleBytes().size(); ++room) {
      ASSERT_EQ(encode(&root, room), ERR_INSUFFICIENT_BUFFER) << room;
      ASSERT_EQ(encoded, Bytes{});
    }
  }
}

TEST_F(SearchExpressionTest, SendsForEachItemTypeItsOwnFields) {
  const Bytes attribute = name(u"At");
  const Bytes value = name(u"Va");
  // Item types by the fields they send: name and value, name alone, value alone, or a fixed name
  // and the value. In the last row the caller's "At" is ignored. Types in no row, such as 0 or 52,
  // must be refused without output.
  const std::pair<std::set<uint32_t>, Bytes> rows[] = {
      {{7, 8, 9, 10, 19, 27, 28, 35, 36, 37, 38, 39, 46, 47, 48, 49, 50, 51, 0x10000013},
       Bytes{attribute}.raw(value)},
      {{15}, attribute},
      {{16, 17, 23, 24, 25, 26, 29, 53, 54, 55, 56, 57, 58}, value},
      {{18, 30, 31, 32, 33, 34, 40, 41, 42, 43, 44, 45, 0x10000012},
       name(u"Partition Creation Time").raw(value)},
  };
  for (const uint32_t mark : {0U, ITEM_MARK}) {
    for (uint32_t type = 0; type < 64; ++type) {
      SCOPED_TRACE(type | mark);
      // An RDN item is sent as a string whatever its syntax says, so the wrong syntax here must
      // make no difference.
      const DCVALUE item{.type = type | mark,
                         .syntax = type == ITEM_RDN ? SYNTAX_BOOLEAN : SYNTAX_STRING_1,
                         .attribute = str(u"At"),
                         .value = str(u"Va")};
      Bytes expected;
      for (const auto& [types, fields] : rows) {
        // The lookup uses the type with its mark, but the bytes carry the bare type: 0x10000013
        // goes out as 19.
        if (types.contains(item.type)) expected.words({0, type}).raw(fields);
      }
      const DCSearchExp node{SEARCH_ITEM, &item};
      EXPECT_EQ(encode(&node), expected.empty() ? ERR_NOT_IMPLEMENTED : 0);
      EXPECT_EQ(encoded, expected);
    }
  }
}

TEST_F(SearchExpressionTest, PassesTheExtendedFormToValues) {
  const DCReplicaPointer replica{.dn = str(u"\\TREE"), .extra = 0x55};
  const DCVALUE item{.type = ITEM_VALUE_1, .syntax = SYNTAX_REPLICA_POINTER, .value = &replica};
  const DCSearchExp node{SEARCH_ITEM, &item};
  ASSERT_EQ(encode(&node), 0);
  const size_t plainSize = encoded.size();
  ASSERT_EQ(encode(&node, 1000, 1), 0);
  // The extended form puts 0x55 in front of the closing zero word, so it differs from the plain
  // form from four bytes before the plain end.
  EXPECT_EQ(encoded.slice(plainSize - 4), Bytes{}.words({0x55, 0}));
}

TEST_F(SearchExpressionTest, RefusesATreeThatIsNotWhole) {
  const DCSearchSubExp hole{1, {nullptr}};
  const DCExtensibleMatch noItem{};
  for (const DCSearchExp& node : {DCSearchExp{SEARCH_ITEM, nullptr},
                                  {SEARCH_TERMS_1, nullptr},
                                  {SEARCH_TERMS_2, &hole},
                                  {SEARCH_EXTENSIBLE_MATCH, nullptr},
                                  {SEARCH_EXTENSIBLE_MATCH, &noItem}}) {
    EXPECT_EQ(encode(&node), ERR_INVALID_PARAMETER) << node.op;
  }
  // The same incomplete operand gives ERR_INVALID_PARAMETER under SEARCH_TERMS_2; for an unknown
  // operator, the operator decides the error.
  const DCSearchExp unknown{4, &hole};
  EXPECT_EQ(encode(&unknown), ERR_NOT_IMPLEMENTED);
}

TEST_F(SearchExpressionTest, DecodesWhatItEncodes) {
  for (const bool unicode : {true, false}) {
    useUnicode(unicode);
    EXPECT_EQ(decode(sampleBytes()), 0);
    EXPECT_EQ(encoded, sampleBytes());
  }
  // The bytes name just two different attributes, so six requests show that definitions are asked
  // for again and not remembered.
  EXPECT_EQ(server.verbNumbers(), std::vector(6, Verb::ReadAttrDef));
}

TEST_F(SearchExpressionTest, DecodesAMatchWithTheSyntaxOfTheSchema) {
  server.reply(definition(SYNTAX_NUMBER_1));
  // A match with a rule length of 0, option 0 and a value of 4 bytes. The item's type is not in
  // the bytes; the decoder supplies it.
  const Bytes bytes = Bytes{}.words({52, 0, 0}).raw(name(u"Room")).words({4, 101});
  const uint8_t* cursor = bytes.data();
  DCSearchExp* tree = nullptr;
  ASSERT_EQ(DDCWGetSearchExp(context, &cursor, cursor + bytes.size(), &tree), 0);

  const auto& match = *static_cast<const DCExtensibleMatch*>(tree->operand);
  EXPECT_EQ(match.rule, nullptr);
  EXPECT_EQ(match.item->type, ITEM_ATTRIBUTE_VALUE_1);
  EXPECT_EQ(match.item->syntax, SYNTAX_NUMBER_1);
  EXPECT_EQ(match.item->length, 4);
  EXPECT_EQ(text(match.item->attribute), u"Room");
  EXPECT_EQ(*static_cast<const uint32_t*>(match.item->value), 101);
  DDCWFreeSearchExp(tree);
}

TEST_F(SearchExpressionTest, RefusesHostileBytes) {
  // The item counts as a level too: nested(3) is two one-term operators and the item.
  const auto nested = [](size_t depth) {
    Bytes bytes;
    for (size_t level = 1; level < depth; ++level) bytes.u32(SEARCH_ONE_TERM);
    return bytes.words({0, 15}).raw(name(u"Name"));
  };
  // A node without terms can be encoded but not decoded. The count 0x40000001, times four, wraps
  // to 4 in 32 bits, so it has to be compared with the bytes that are left before it sizes
  // anything.
  const std::tuple<const char*, Bytes, int32_t> rows[] = {
      {"no terms", Bytes{}.words({1, 0}), ERR_SYNTAX_VIOLATION},
      {"more terms than bytes", Bytes{}.words({2, 0x40000001, 0}), ERR_INVALID_REQUEST},
      {"unknown operator", Bytes{}.words({1, 1, 4}), ERR_NOT_IMPLEMENTED},
      {"RDN item", Bytes{}.words({0, 16}).raw(name(u"Ann")), ERR_CANNOT_DECODE},
      {"item that only encodes", Bytes{}.words({0, 19}).raw(name(u"Ann")), ERR_CANNOT_DECODE},
      {"long name", Bytes{}.words({0, 15}).raw(name(std::u16string(256, u'n'))),
       ERR_INSUFFICIENT_BUFFER},
      {"deepest", nested(VTX_MAX_SEARCH_DEPTH), 0},
      {"too deep", nested(VTX_MAX_SEARCH_DEPTH + 1), ERR_INVALID_REQUEST},
  };
  for (const auto& [label, bytes, result] : rows) EXPECT_EQ(decode(bytes), result) << label;

  for (size_t size = 1; size < sampleBytes().size(); ++size) {
    ASSERT_EQ(decode(sampleBytes().slice(0, size)), ERR_INVALID_REQUEST) << size;
  }
  server.refuse(ERR_NO_SUCH_ATTRIBUTE);
  EXPECT_EQ(decode(sampleBytes()), ERR_NO_SUCH_ATTRIBUTE);
}

TEST_F(SearchExpressionTest, FreesAHalfBuiltTreeWhenMemoryRunsOut) {
  const Bytes bytes = sampleBytes();
  // Lets one more allocation succeed in each round, which moves the failure through the whole
  // decoding, until a round finishes without meeting it.
  for (size_t successes = 0;; ++successes) {
    const FailingAllocation failing{successes};
    const int32_t result = decode(bytes);
    if (!failing.happened()) break;
    EXPECT_EQ(result, ERR_INSUFFICIENT_BUFFER) << successes;
  }
}

TEST_F(SearchExpressionTest, KeepsADefaultBlockForAHost) {
  const ptrdiff_t before = liveBlocks();
  EXPECT_EQ(LoadDCModify(), 0);
  EXPECT_EQ(LoadDCModify(), 0);
  EXPECT_EQ(liveBlocks(), before + 1);
  EXPECT_EQ(AttachDCModify(), ERR_INSUFFICIENT_MEMORY);
  // One unload releases the block although it was loaded twice: loads are not counted.
  UnloadDCModify();
  EXPECT_EQ(liveBlocks(), before);
}

TEST_F(SearchExpressionTest, LooksUpOneAttribute) {
  std::array<uint32_t, 4> got{};
  const auto call = [&] {
    return DDCReadAttrDef(context, str(u"Name"), &got[0], &got[1], &got[2], &got[3]);
  };
  const Bytes request = Bytes{}.words({0, VTX_NO_ITERATION, 1, 0, 1}).string(u"Name");
  expectCalls({
      {"whole", call, Verb::ReadAttrDef, request, 138, definition(3)},
      {"short", call, Verb::ReadAttrDef, request, 138, definition(9).slice(0, 43),
       ERR_INVALID_RESPONSE},
  });
  // Still the values of the whole reply: the cut one, with syntax 9, must not have changed the
  // outputs.
  EXPECT_THAT(got, testing::ElementsAre(3, 0x11, 64, 2));
}

}  // namespace
}  // namespace vtx::test
