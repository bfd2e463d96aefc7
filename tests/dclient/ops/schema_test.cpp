/*
 * Checks how schema calls become requests and how replies come back as callbacks or buffer
 * records. Changes are compared with the exact bytes they should send, and the functions that
 * foresee request sizes with numbers worked out by hand. For reads, the page builders write
 * replies that `describe` flattens, one line of text per definition, so a test compares plain
 * lists of strings. These tests follow the handle from page to page and check where a read stops,
 * falls back to an older form or closes its iteration. Continued reads are repeated over many
 * buffer sizes.
 */
#include <gmock/gmock.h>

#include "dclient/ops/schema/name_lists.h"
#include "dclient/ops/schema/upkeep.h"
#include "tests/support/library_fixtures.h"
#include "vtx/vtx.h"

namespace vtx::test {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using Lines = std::vector<std::string>;

// The handle of a first request, and the next handle in the last page of a reply.
constexpr uint32_t kLast = VTX_NO_ITERATION;
// Five bytes on purpose: the length is no multiple of 4, so what follows an identifier depends on
// correct padding.
const Bytes kIdentifier = hex("06022a03 04");

// A list that starts at a multiple of 4 and is padded to one.
Bytes names(std::initializer_list<std::u16string_view> list) {
  Bytes bytes = Bytes{}.u32(list.size());
  // Pads behind each name, unlike the page builders below, which pad before one. An empty list is
  // a single zero word.
  for (const std::u16string_view name : list) bytes.string(name).align();
  return bytes;
}

const char* chars(const void* text) { return static_cast<const char*>(text); }

std::string describe(const void* name, const DCATTRDEFVALUE* definition) {
  // Reads that ask for names alone give no definition.
  if (definition == nullptr) return chars(name);
  // The identifier is checked here and left out of the line, which keeps the expected texts short.
  EXPECT_EQ(Bytes(definition->identifier, definition->identifierLength), kIdentifier);
  return chars(name) +
         testing::PrintToString(std::tuple{definition->flags, definition->syntax,
                                           definition->lowerBound, definition->upperBound});
}

std::string describe(const void* name, const DCCLASSDEFVALUE* definition) {
  EXPECT_EQ(Bytes(definition->identifier, definition->identifierLength), kIdentifier);
  std::string line = chars(name) + std::to_string(definition->flags);
  // The order of the lists in the line: two of classes, then three of attributes. With the lists
  // of classPage this gives "C9 abb - c - d", where "abb" is "a" and "bb" run together.
  for (const void* const* list :
       {definition->classLists[0], definition->classLists[1], definition->attributeLists[0],
        definition->attributeLists[1], definition->attributeLists[2]}) {
    // The dash stands for a null list. A list that is present but empty would give only the space,
    // so the expected lines also require null for an empty list.
    line += list == nullptr ? " -" : " ";
    for (; list != nullptr && *list != nullptr; ++list) line += chars(*list);
  }
  for (const DCACL* const* acl = definition->defaultACLs; acl != nullptr && *acl != nullptr;
       ++acl) {
    line += std::string{" "} + chars((*acl)->subject) + ":" + chars((*acl)->attribute) + ":" +
            std::to_string((*acl)->privileges);
  }
  return line;
}

template <class Definition>
int32_t note(ContextHandle /*context*/, const void* name, const Definition* definition,
             void* lines) {
  static_cast<Lines*>(lines)->push_back(describe(name, definition));
  // An entry named "Stop" ends the read from inside the callback, and the 7 must come out as the
  // result of the call.
  return chars(name) == std::string{"Stop"} ? 7 : 0;
}

Bytes attributePage(uint32_t next, uint32_t type, std::initializer_list<std::u16string_view> list) {
  Bytes page = Bytes{}.words({next, type}).u32(list.size());
  for (const std::u16string_view name : list) {
    page.align().string(name);
    // Only full definitions have these numbers. Without them the page is a plain list of names.
    if (type == SCHEMA_DEFINITIONS) page.align().words({1, 2, 3, 4}).counted(kIdentifier);
  }
  return page;
}

Bytes classPage(uint32_t next, uint32_t type, std::initializer_list<std::u16string_view> list) {
  Bytes page = Bytes{}.words({next, type}).u32(list.size());
  for (const std::u16string_view name : list) {
    page.align().string(name).align().u32(9).counted(kIdentifier);
    // With flags alone an entry ends after its identifier, and the next name follows at once.
    if (type == SCHEMA_FLAGS) continue;
    // This type has 16 more bytes before its lists. Filled with 0xEE, they would upset the counts
    // if the reader did not skip them.
    page.align().fill(type == SCHEMA_WITH_ACLS_2 ? 16 : 0, 0xEE);
    page.raw(names({u"a", u"bb"}))
        .raw(names({}))
        .raw(names({u"c"}))
        .raw(names({}))
        .raw(names({u"d"}));
    // A reply has the subject before the attribute name, the reverse of the order in a request.
    // The backslash is gone in the expected "T:ee:6".
    if (type >= SCHEMA_WITH_ACLS) page.u32(1).string(u"\\T").align().string(u"ee").align().u32(6);
  }
  return page;
}

class Schema : public ConnectedTest {
 protected:
  // Reads to the end at each buffer size. All that hold the first record must give the same.
  template <class Record, class Read, class Describe>
  void expectAtEverySize(const std::vector<Bytes>& pages, const Lines& expected, Read read,
                         Describe describeRecord) {
    // Once a size has fitted, every larger one must fit too. The first record therefore has to be
    // as large as any later one.
    bool fitted = false;
    for (uint32_t size = 1; size < 400; size += 3) {
      server.clear();
      for (const Bytes& page : pages) server.reply(page);
      // One empty reply more than there are pages. It answers the close request of a read whose
      // buffer is too small, and is left over when the read succeeds.
      server.reply();
      Lines lines;
      int32_t result = 0;
      // Starts at 1 only to enter the loop. A failing call has to set the count to 0 itself, or
      // the loop would go on.
      for (uint32_t count = 1; count > 0;) {
        // New for each call, so the records must be described before the buffer goes away at the
        // end of the round.
        Bytes buffer(size);
        result = read(size, buffer.data(), &count);
        for (const Record& record : std::span{reinterpret_cast<Record*>(buffer.data()), count})
          lines.push_back(describeRecord(record));
      }
      fitted = fitted || result == 0;
      ASSERT_EQ(result, fitted ? 0 : ERR_INSUFFICIENT_BUFFER) << size;
      ASSERT_THAT(lines, ElementsAreArray(fitted ? expected : Lines{})) << size;
      // A close request must be the last one exactly when the buffer was too small. A read that
      // reaches its end does not send one.
      ASSERT_EQ(server.lastVerb().verb == Verb::CloseIteration, !fitted) << size;
    }
    EXPECT_TRUE(fitted);
    // Drops the spare reply of the last round, so that it does not answer a later call.
    server.clear();
  }

  Lines seen;
};

TEST_F(Schema, IsChangedByOneRequestEach) {
  const DCATTRDEFVALUE attribute{1, 2, 3, 4, 5, kIdentifier.data()};
  const void* const one[] = {"a", nullptr};
  const void* const two[] = {"b", "c", nullptr};
  const DCCLASSDEFVALUE definition{9, 5, kIdentifier.data(), {one, nullptr}, {two, nullptr, one}};
  const DCACL acl{6, "ee", "T"};
  const Bytes wireOne = names({u"a"});
  const Bytes wireTwo = names({u"b", u"c"});
  // The name "T" goes out as "\\T", while the attribute name "ee" is sent as it is.
  const Bytes wireACL = Bytes{}.u32(1).string(u"ee").align().string(u"\\T").align().u32(6);
  const Bytes name = Bytes{}.string(u"N");
  // Both calls that change a whole class share this request; only the version differs. Flags and
  // identifier are given early by the caller but follow the ACLs here, and a null list becomes a
  // zero count.
  const auto change = [&](uint32_t version) {
    return Bytes{}
        .u32(version)
        .raw(name)
        .raw(wireOne)
        .raw(wireTwo)
        .u32(0)
        .raw(wireACL)
        .u32(9)
        .counted(kIdentifier)
        .align()
        .u32(0)
        .raw(wireTwo)
        .raw(wireOne);
  };
  // Each row has a label, the call, its verb and the exact data. Some end with a size, which for
  // the short requests is that of the data: the sync request has three words, so 12.
  expectCalls({
      {"define attribute", [&] { return DDCDefineAttribute(context, "N", &attribute); },
       Verb::DefineAttr, Bytes{}.words({0, 1}).raw(name).words({2, 3, 4}).counted(kIdentifier)},
      {"change attribute",
       [&] {
         // The identifier is given in the middle of the numbers but goes out behind all six of
         // them.
         return DDCChangeAttributeDefinition(context, "N", 1, 2, 3, 5, kIdentifier.data(), 4, 5, 6);
       },
       Verb::ChangeAttributeDef,
       Bytes{}.u32(0).raw(name).words({1, 2, 3, 4, 5, 6}).counted(kIdentifier)},
      {"remove attribute", [&] { return DDCRemoveAttributeDefinition(context, "N"); },
       Verb::RemoveAttrDef, Bytes{}.u32(0).raw(name)},
      {"in use", [&] { return DDCSchemaIsInUseLocally(context, "N", 1); },
       Verb::SchemaIsInUseLocally, Bytes{}.words({0, 1}).raw(name)},
      {"epoch", [&] { return DDCNewSchemaEpoch(context); }, Verb::NewSchemaEpoch,
       Bytes{}.words({0, 0})},
      {"reset", [&] { return DCSchemaReset(context); }, Verb::NewSchemaEpoch,
       Bytes{}.words({1, 1})},
      {"sync", [&] { return DDCRequestSchemaSync(context, 5); }, Verb::SyncSchema,
       Bytes{}.words({0, 0, 5}), 12},
      {"define class", [&] { return DDCDefineClass(context, "N", &definition); }, Verb::DefineClass,
       Bytes{}
           .words({0, 9})
           .raw(name)
           .counted(kIdentifier)
           .align()
           .raw(wireOne)
           .u32(0)
           .raw(wireTwo)
           .u32(0)
           .raw(wireOne),
       80},
      {"remove class", [&] { return DDCRemoveClass(context, "N"); }, Verb::RemoveClassDef,
       Bytes{}.u32(0).raw(name)},
      {"optionals", [&] { return DDCAddOptionalsToClass(context, "N", two); }, Verb::ModifyClassDef,
       Bytes{}.u32(0).raw(name).raw(wireTwo).words({0, 0, 0}), 16384},
      {"modify class",
       [&] { return DDCModifyClassDefinition(context, "N", nullptr, one, 1, &acl, 0, nullptr); },
       Verb::ModifyClassDef, Bytes{}.u32(0).raw(name).u32(0).raw(wireOne).raw(wireACL).u32(0),
       16384},
      {"change class",
       [&] {
         return DDCChangeClassDefinition(context, "N", 9, 5, kIdentifier.data(), one, two, nullptr,
                                         two, one, 0, nullptr, 1, &acl);
       },
       Verb::ModifyClassDef, change(1), 16384},
      {"change class 2",
       [&] {
         // Takes one more list than the call before and appends it to the same request, under
         // version 2.
         return DDCChangeClassDefinition2(context, "N", 9, 5, kIdentifier.data(), one, two, nullptr,
                                          two, one, 0, nullptr, 1, &acl, two);
       },
       Verb::ModifyClassDef, change(2).raw(wireTwo), 16384},
  });
}

TEST_F(Schema, AClassChangeGrowsItsRequestUntilAllFits) {
  const std::vector<DCACL> acls(1000, {6, "ee", "T"});
  server.reply();
  ASSERT_EQ(DDCModifyClassDefinition(context, "N", nullptr, nullptr, 0, nullptr, 1000, acls.data()),
            0);
  // An ACL takes 28 bytes: 12 for "ee", 12 for "\\T", both with length and padding, and 4 for the
  // privileges. The other 28 are the leading word, 8 for the name and four list counts. The sum,
  // 28028, is well above the 16384 of the smaller changes.
  EXPECT_EQ(server.lastVerb().data.size(), 28U + 1000 * 28);
}

// The sizes count each name in UTF-16 with its terminator; a DN is completed with the base DN.
TEST_F(Schema, RequestSizesAreForeseen) {
  const void* const none[] = {nullptr};
  const void* const two[] = {"a", "bb", nullptr};
  EXPECT_EQ(WSizeOfDCString(context, "N"), 8U);
  EXPECT_EQ(WSizeOfAttributeList(context, nullptr), 4U);
  EXPECT_EQ(WSizeOfClassList(context, none), 4U);
  // 4 for the count, 8 for "a", and 12 for "bb", whose 4 + 6 bytes are padded.
  EXPECT_EQ(WSizeOfAttributeList(context, two), 24U);

  ASSERT_EQ(DDCSetContextBaseDN(context, "ABCD", nullptr), 0);
  const std::string longName(600, 'X');
  const void* const dns[] = {"ABCDEFGHI", "IHGFEDCBA", nullptr};
  const void* const longDNs[] = {longName.c_str(), nullptr};
  // Alone, nine letters with their terminator would take 4 + 20 = 24 bytes; the base DN makes up
  // the rest. A null name still needs room for the base DN.
  EXPECT_EQ(WSizeOfDCStringName(context, "ABCDEFGHI"), 36U);
  EXPECT_EQ(WSizeOfDCStringName(context, nullptr), 16U);
  // The size has an upper bound: 600 letters would need more than 1200 bytes but count as 520.
  EXPECT_EQ(WSizeOfDCStringName(context, longName.c_str()), 520U);
  // In a list each name counts 4 bytes more than by itself: 4 + 2 * (36 + 4) = 84, and below 4 +
  // 520 + 4 = 528.
  EXPECT_EQ(WSizeOfDCStringNameList(context, dns), 84U);
  EXPECT_EQ(WSizeOfDCStringNameList(context, longDNs), 528U);
  EXPECT_EQ(WSizeOfDCStringNameList(context, nullptr), 4U);
}

TEST_F(Schema, AttributesAreReadToACallbackUntilItStops) {
  const void* const none[] = {nullptr};
  // The last two words ask for all attributes and give no names. An empty list from the caller
  // thus means all of them.
  const auto all = [](uint32_t iteration) { return Bytes{}.words({0, iteration, 1, 1, 0}); };
  const auto read = [&] {
    return DDCReadAttrDefToCB(context, SCHEMA_DEFINITIONS, none, 100, note, &seen);
  };
  // The handle of each page goes into the next request. "Stop" ends the read within the second
  // page, so "B" is not delivered and handle 6 is closed. The room 612 is the caller's 100 plus
  // 512.
  EXPECT_EQ(run(read, {{Verb::ReadAttrDef, all(kLast), 612, attributePage(5, 1, {u"A"})},
                       {Verb::ReadAttrDef, all(5), 612, attributePage(6, 1, {u"Stop", u"B"})},
                       closing(6, Verb::ReadAttrDef)}),
            7);
  EXPECT_THAT(seen, ElementsAre("A(1, 2, 3, 4)", "Stop(1, 2, 3, 4)"));

  // Three broken pages: a type that was not asked for, a page of 45 bytes that lacks its last one,
  // and a count of 1000 with no names behind it. They name no next handle, so nothing is left to
  // close.
  for (const Bytes& bad :
       {attributePage(kLast, 0, {u"A"}), attributePage(kLast, 1, {u"A"}).slice(0, 44),
        Bytes{}.words({kLast, 1, 1000})}) {
    EXPECT_EQ(run(read, {{Verb::ReadAttrDef, all(kLast), 612, bad}}), ERR_INVALID_RESPONSE);
  }
  EXPECT_EQ(DDCReadAttrDefToCB(context, 2, nullptr, 0, note, &seen), ERR_INVALID_REQUEST);
}

TEST_F(Schema, ClassesAreReadInEveryInformationType) {
  for (const uint32_t type : {1, 3, 4, 5}) {
    server.reply(classPage(kLast, type, {u"C"}));
    ASSERT_EQ(DDCReadClassDefToCB(context, type, nullptr, 1, note, &seen), 0);
  }
  // Types 4 and 5 give the same line, so the extra bytes of type 5 leave no trace. Type 3 has
  // flags only, and its lists are null.
  EXPECT_THAT(seen, ElementsAre("C9 abb - c - d", "C9 - - - - -", "C9 abb - c - d T:ee:6",
                                "C9 abb - c - d T:ee:6"));
}

TEST_F(Schema, AClassReadFallsBackInVersionAndTypeAndStaysThere) {
  const void* const one[] = {"C", nullptr};
  const auto ask = [](uint32_t version, uint32_t iteration, uint32_t type) {
    return Bytes{}.words({version, iteration, type, 0}).raw(names({u"C"}));
  };
  // The version goes down from 2 to 0 while the server refuses it, and then the type from 4 to 2.
  // After a page has come, the same error is final: the open iteration belongs to the form already
  // chosen, so it is closed and the error returned.
  EXPECT_EQ(run([&] { return DDCReadClassDefToCB(context, SCHEMA_WITH_ACLS, one, 0, note, &seen); },
                {{Verb::ReadClassDef, ask(2, kLast, 4), 512, {}, ERR_INVALID_API_VERSION},
                 {Verb::ReadClassDef, ask(1, kLast, 4), 512, {}, ERR_INVALID_API_VERSION},
                 {Verb::ReadClassDef, ask(0, kLast, 4), 512, {}, ERR_INVALID_REQUEST},
                 {Verb::ReadClassDef, ask(0, kLast, 2), 512, classPage(5, 2, {u"C"})},
                 {Verb::ReadClassDef, ask(0, 5, 2), 512, {}, ERR_INVALID_API_VERSION},
                 closing(5, Verb::ReadClassDef)}),
            ERR_INVALID_API_VERSION);
  EXPECT_THAT(seen, ElementsAre("C9 abb - c - d"));
}

TEST_F(Schema, ContainableClassesAreThoseOfTheCurrentEntry) {
  const auto list = [](ContextHandle, const void* name, void* lines) {
    // The comma operator drops the result of push_back and returns 0, so the read goes on.
    return static_cast<Lines*>(lines)->push_back(chars(name)), 0;
  };
  // This reply has no information type: the names follow the next handle directly.
  EXPECT_EQ(run([&] { return DDCListContainableClassesToCB(context, 0, list, &seen); },
                {{Verb::ListContainableClasses, Bytes{}.words({0, kLast, kEntryID}), 512,
                  Bytes{}.u32(kLast).raw(names({u"aa", u"b"}))}}),
            0);
  EXPECT_THAT(seen, ElementsAre("aa", "b"));
}

TEST_F(Schema, ContinuedReadsGiveTheSameAtEveryBufferSize) {
  // Generic, because the records for attributes and classes both have a `name` and a `definition`,
  // and `describe` picks its overload by the latter.
  const auto describeRecord = [](const auto& record) {
    return describe(record.name, record.definition);
  };
  expectAtEverySize<DCAttrDefRecord>(
      {attributePage(5, 1, {u"A", u"B"}), attributePage(kLast, 1, {u"C"})},
      {"A(1, 2, 3, 4)", "B(1, 2, 3, 4)", "C(1, 2, 3, 4)"},
      [&](auto... rest) {
        // `rest` is the buffer size, the buffer and the count, which end the parameters of all
        // three calls. That lets one helper drive them.
        return DDCReadAttrDefToBuffer(context, SCHEMA_DEFINITIONS, nullptr, 0, rest...);
      },
      describeRecord);
  // The second page is empty and the last one, so the end is found only after a further request
  // and must still come as a plain count of 0.
  expectAtEverySize<DCClassDefRecord>(
      {classPage(5, 4, {u"A", u"B"}), classPage(kLast, 4, {})},
      {"A9 abb - c - d T:ee:6", "B9 abb - c - d T:ee:6"},
      [&](auto... rest) {
        return DDCReadClassDefToBuffer(context, SCHEMA_WITH_ACLS, nullptr, 0, rest...);
      },
      describeRecord);
  // The records here are bare name pointers, so `chars` is enough to describe them.
  expectAtEverySize<const void*>(
      {Bytes{}.u32(5).raw(names({u"a", u"b"})), Bytes{}.u32(kLast).raw(names({u"c"}))},
      {"a", "b", "c"},
      [&](auto... rest) { return DDCListContainableClassesToBuffer(context, 0, rest...); }, chars);
}

}  // namespace
}  // namespace vtx::test
