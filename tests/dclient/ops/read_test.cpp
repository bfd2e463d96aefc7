// Lists, reads and references, and with them the paging that all ToCB and ToBuffer calls share.
#include "vtx/read.h"

#include <gmock/gmock.h>

#include "dclient/ops/paging/server_iteration.h"
#include "dclient/ops/read/attributes.h"
#include "dclient/ops/read/list.h"
#include "dclient/ops/read/read.h"
#include "dclient/ops/read/references.h"
#include "tests/support/library_fixtures.h"
#include "vtx/caller_form.h"
#include "vtx/list.h"

namespace vtx::test {
namespace {

using Lines = std::vector<std::string>;
using testing::ElementsAre;

// Used in both directions: a first request carries it as its handle, and a page that gives it as
// the next handle is the last one.
constexpr uint32_t kLast = VTX_NO_ITERATION;
constexpr uint32_t kRecordMask = ENTRY_NUMBER_1 | ENTRY_RDN;
// Must match kRecordMask: the mask asks for the number and the RDN, and the raw entries are cast
// to this struct.
struct Record {
  uint32_t number;
  const void* rdn;
};

// A reply, which pads before each thing that is added to it.
struct Page : Bytes {
  // The header words come first and differ by verb: next handle and entry count for a list, next
  // handle, information type and count for the two reads. The same builder also spells out
  // expected requests.
  Page(std::initializer_list<uint32_t> header) { words(header); }

  // Padding goes before an item and not after it, so a page ends right behind its last byte. A
  // test that needs padding at the end calls align itself.
  Page& more(std::initializer_list<uint32_t> numbers) {
    align().words(numbers);
    return *this;
  }
  Page& name(std::u16string_view text) {
    align().string(text);
    return *this;
  }
  Page& entry(uint32_t number, std::u16string_view rdn) { return more({number}).name(rdn); }
  // Writes only the head of an attribute. The caller must append as many values as it announces,
  // unless the test wants a page that breaks this.
  Page& attribute(uint32_t syntax, std::u16string_view text, uint32_t values) {
    return more({syntax}).name(text).more({values});
  }
  Page& stamp(uint32_t flags, uint32_t seconds) { return more({flags, seconds, 0}); }
};

// The three operations in both their forms. Each result becomes a line of `lines`.
class Reading : public ConnectedTest {
 protected:
  // Answers the first request with the first page, and any other with the page of its handle.
  void serve(const std::vector<Bytes>& pages) {
    server.clear();
    // The pages are captured by copy, because callers pass temporary lists that are gone by the
    // time the requests arrive.
    server.otherwise([pages](WrqConnection&, const VerbRequest& request) {
      // This must come before the parse below: the words of a close request are 0, the handle and
      // the verb, so its third word is not a handle.
      if (request.verb == Verb::CloseIteration) return VerbReply{};
      // The handle is the third word of a request in the three operations, behind the version and
      // the flags.
      const uint32_t handle = Parser{request.data.slice(8)}.u32();
      // A next handle of n leads to pages[n], so the handles inside the pages must fit their
      // places in the list. Handle 0 serves the first page again, which gives an endless
      // iteration.
      return VerbReply{pages.at(handle == kLast ? 0 : handle)};
    });
  }
  void expectClosed(Verb verb, uint32_t handle) {
    EXPECT_EQ(server.lastVerb().verb, Verb::CloseIteration);
    EXPECT_EQ(server.lastVerb().data, Bytes{}.words({0, handle, number(verb)}));
  }

  // A list takes no size, so `size` matters for the two reads only.
  int32_t toCallback(Verb verb, uint32_t size = 1000) {
    lines.clear();
    if (verb == Verb::List) return DDCListToCB(context, nullptr, kRecordMask, onEntry, this);
    if (verb == Verb::Read) return DDCReadToCB(context, nullptr, infoType, size, onValue, this);
    const DCReferenceFilter filter = referenceFilter();
    return DDCReadReferenceToCB(context, &filter, size, onReference, this);
  }

  // One call, with a buffer of exactly that size. It adds to `lines`.
  int32_t toBuffer(Verb verb, uint32_t size) {
    // The filler is not zero, so a field that the call leaves unwritten does not pass for a null
    // pointer or a zero length.
    Bytes buffer(size, 0xEE);
    const DCReferenceFilter filter = referenceFilter();
    // A stale count shows whether the call sets it, on failure too.
    count = 99;
    if (verb == Verb::List) {
      // A failing call returns here, before any record is noted, so `lines` keeps just what
      // earlier calls added.
      VTX_TRY(DDCListToBuffer(context, nullptr, kRecordMask, size, buffer.data(), &count));
    } else if (verb == Verb::Read) {
      VTX_TRY(DDCReadToBuffer(context, nullptr, infoType, 0, size, buffer.data(), &count));
    } else {
      VTX_TRY(DDCReadReferenceToBuffer(context, &filter, 0, size, buffer.data(), &count));
    }
    noteRecords(verb, buffer.data());
    return 0;
  }

  // Repeats the same call until it gives no records, which marks the end. The place between two
  // calls is kept by the context, so nothing is passed on here.
  int32_t toBuffers(Verb verb, uint32_t size) {
    lines.clear();
    do {
      VTX_TRY(toBuffer(verb, size));
    } while (count > 0);
    return 0;
  }

  // Both forms give `expected`, and so does every buffer from the smallest that holds each record.
  void expectEverywhere(Verb verb, const Lines& expected) {
    for (const bool unicode : {false, true}) {
      useUnicode(unicode);
      ASSERT_EQ(toCallback(verb), 0);
      EXPECT_EQ(lines, expected);
      // Grows the buffer until a whole read succeeds. A read that fails halfway starts over at the
      // next size, with `lines` emptied. The bound of 250 ends the loop if no size fits, and the
      // assertion below then reports the error.
      uint32_t size = 1;
      while (size < 250 && toBuffers(verb, size) == ERR_INSUFFICIENT_BUFFER) ++size;
      // Goes up byte by byte to 250, so that the end of the buffer falls at many different places
      // in a record, then in steps of 25 up to 400.
      for (; size <= 400; size += size < 250 ? 1 : 25) {
        ASSERT_EQ(toBuffers(verb, size), 0) << size;
        ASSERT_EQ(lines, expected) << size;
      }
    }
  }

  // Two pages of two results each.
  std::vector<Bytes> twoPages(Verb verb) const {
    // Both pages hold the same results, so a full read gives them twice. The first page names
    // handle 1, which is the index of the second in serve.
    const auto page = [&](uint32_t next) -> Bytes {
      if (verb == Verb::List) return Page{next, 2}.entry(1, u"CN=a").entry(2, u"CN=b");
      Page reply{next, infoType, 1};
      // The 1 in the header counts entries for references and attributes for a read. References
      // therefore need the entry and its own attribute count in between.
      if (verb == Verb::ReadReferences) reply.entry(1, u"CN=a").more({1});
      return reply.attribute(SYNTAX_STRING_1, u"A", 2).name(u"x").name(u"y");
    };
    return {page(1), page(kLast)};
  }

  static constexpr std::array kVerbs{Verb::List, Verb::Read, Verb::ReadReferences};

  // Goes into the requests and into the pages of twoPages. Changing it after the pages are built
  // makes the two disagree.
  uint32_t infoType = INFO_VALUES;
  // When set, the filter has a null attribute list and the buffer holds bare entries without value
  // records.
  bool allAttributes = false;
  // Its result is what the callbacks return: 0 goes on, and anything else ends the call and
  // becomes its result.
  std::function<int32_t()> afterEach = [] { return 0; };
  Lines lines;
  uint32_t count = 0;

 private:
  DCReferenceFilter referenceFilter() const {
    // A list with nothing but its terminator is not the same as a null list, which asks for all
    // attributes. It is static because the returned filter keeps a pointer to it.
    static const void* const kNone[] = {nullptr};
    return {0, infoType, kRecordMask, 0, 0, allAttributes ? nullptr : kNone};
  }

  std::string show(const void* entry) const {
    const auto& record = *static_cast<const Record*>(entry);
    return std::to_string(record.number) + " " + narrow(text(record.rdn));
  }
  std::string show(const DCVALUE& value) const {
    std::string line = narrow(text(value.attribute));
    // Without a value the length may still be set, as when only stamps are read: a length of 90
    // gives "A #90", while an empty value gives just "A".
    if (value.value == nullptr) {
      line += value.length > 0 ? " #" + std::to_string(value.length) : "";
    } else if (value.syntax == SYNTAX_STRING_1) {
      line += "=" + narrow(text(value.value));
      // The length must agree with the text in the form that the context uses at that moment, so
      // both forms are checked by the same line.
      EXPECT_EQ(value.length, DDCCstrsize(context, value.value));
    } else if (value.syntax == SYNTAX_EMAIL) {
      line += "=" + narrow(text(static_cast<const DCEmail*>(value.value)->string));
    } else {
      // Other syntaxes are taken as raw bytes, which have no terminator, so the length alone ends
      // them.
      line += "=" + std::string(static_cast<const char*>(value.value), value.length);
    }
    // Zero seconds count as "no stamp", so the pages with stamps must use other values for them to
    // be seen.
    if (value.timeStamp.seconds == 0) return line;
    return line + " flags " + std::to_string(value.flags) + " at " +
           std::to_string(value.timeStamp.seconds);
  }
  // An entry without values comes as a null value or as a value with a null attribute. Both give
  // the entry alone.
  std::string show(const void* entry, const DCVALUE* value) const {
    return show(entry) +
           (value != nullptr && value->attribute != nullptr ? " " + show(*value) : "");
  }

  void noteRecords(Verb verb, const uint8_t* next) {
    const void* entry = nullptr;
    for (uint32_t index = 0; index < count; ++index) {
      if (verb == Verb::Read) {
        lines.push_back(show(reinterpret_cast<const DCVALUE*>(next)[index]));
      } else if (verb == Verb::List || allAttributes) {
        lines.push_back(show(next + index * sizeof(Record)));
      } else {
        // References lie as one entry record followed by its value records, each of which begins
        // with a pointer back to that entry. Where the next pointer is not the current entry, a
        // new entry record starts. `count` counts the value records, so an entry with four values
        // advances the index by four.
        if (index == 0 || load<const void*>(next) != entry) {
          // Remembers where the entry record lies and steps over it in one move, so that `next` is
          // at its first value record.
          entry = std::exchange(next, next + sizeof(Record));
        }
        const auto record = load<DCReferenceValue>(next);
        lines.push_back(show(record.entry, &record.value));
        next += sizeof record;
      }
    }
  }

  // Behind all three callbacks. The result is turned into text before afterEach runs, because
  // afterEach may free the context and with it what the result points to.
  template <class... Result>
  static int32_t note(void* user, const Result&... result) {
    auto& test = *static_cast<Reading*>(user);
    test.lines.push_back(test.show(result...));
    return test.afterEach();
  }
  static int32_t onEntry(ContextHandle, const void* entry, void* user) { return note(user, entry); }
  static int32_t onValue(ContextHandle, const DCVALUE* value, void* user) {
    // The dereference picks the overload for values. Passed as a pointer, the value would convert
    // to `const void*` and be shown as a Record.
    return note(user, *value);
  }
  static int32_t onReference(ContextHandle, const void* entry, const DCVALUE* value, void* user) {
    return note(user, entry, value);
  }
};

// The request that an exported writer makes.
Bytes written(const std::function<int32_t(uint8_t**, const uint8_t*)>& put) {
  // Filled with 0xEE, so padding that a writer steps over without writing it does not look like
  // zeros.
  Bytes request(300, 0xEE);
  uint8_t* cursor = request.data();
  EXPECT_EQ(put(&cursor, cursor + request.size()), 0);
  // Cut at the cursor, so a comparison checks how far the writer advanced as well as what it
  // wrote.
  return request.slice(0, static_cast<size_t>(cursor - request.data()));
}

TEST_F(Reading, RequestsCarryTheirFilters) {
  const void* const names[] = {str(u"ab"), str(u"cd"), nullptr};
  const DCListFilter list{{1, 0, 0, 0}, names[0], str(u"a*"), {5, 6, 7}};
  const DCReadFilter read{1, names, str(u"\\T"), {5, 6, 7}};
  const DCReadFilter bare{};
  const DCReferenceFilter references{1, 0x70001, ENTRY_RDN, 9, 8, names};
  const auto reading = [&](const DCReadFilter* filter, uint32_t type) {
    return written([&](uint8_t** cursor, const uint8_t* limit) {
      return WPutReadRequest(cursor, limit, context, filter, 3, type);
    });
  };

  // The order changes on the way: "a*" goes out before "ab", though the filter has them the other
  // way round. The time {5, 6, 7} becomes the words 5 and 0x70006, with 7 in the high half and 6
  // in the low.
  EXPECT_EQ(written([&](uint8_t** at, auto) { return WPutListRequest(at, context, &list, 3, 6); }),
            (Page{2, 0x24, 3, kEntryID, 6}.name(u"a*").name(u"ab").more({5, 0x70006})));
  // With names, a 0 and the count 2 stand before them. Without names, as in the next cases, a 1
  // and the count 0 ask for all attributes.
  EXPECT_EQ(reading(&read, 0x70002),
            (Page{2, 0x8A, 3, kEntryID, 0x70002, 0, 2}.name(u"ab").name(u"cd").name(u"\\T").more(
                {5, 0x70006})));
  EXPECT_EQ(reading(&bare, 2), (Page{2, 0x88, 3, kEntryID, 2, 1, 0, 0, 0, 0}));
  // No filter is not the same as an empty one: for type 2 the request is one zero word shorter,
  // while for type 3 it has the same length.
  EXPECT_EQ(reading(nullptr, 2), (Page{2, 0x88, 3, kEntryID, 2, 1, 0, 0, 0}));
  EXPECT_EQ(reading(nullptr, 3), (Page{2, 0x88, 3, kEntryID, 3, 1, 0, 0, 0, 0}));

  // The writer also reports what it settled on: the entry mask, the information type, the first
  // field of the filter, and 1 if all attributes are asked for. A null filter gives the mask
  // 0x2000.
  std::array<uint32_t, 4> took{};
  const auto referring = [&](const DCReferenceFilter* filter) {
    return written([&](uint8_t** cursor, const uint8_t* limit) {
      return WPutReadReferenceRequest(context, cursor, limit, filter, 3, took.data(), &took[1],
                                      &took[2], &took[3]);
    });
  };
  EXPECT_EQ(referring(&references),
            (Page{0, 0xA, 3, kEntryID, 0x70001, 0x1000, 9, 0, 2}.name(u"ab").name(u"cd")));
  EXPECT_THAT(took, ElementsAre(0x1000, 0x70001, 1, 0));
  EXPECT_EQ(referring(nullptr), (Page{0, 0x8, 3, kEntryID, 0, 0x2000, 0, 1, 0}));
  EXPECT_THAT(took, ElementsAre(0x2000, 0, 0, 1));
}

TEST_F(Reading, FlagWordsFollowTheContextAndTheFilter) {
  const struct {
    uint32_t general, extended;
    DCListFilter filter;
    // The flag words expected in the two requests. The one for reads is made without a filter, so
    // only the context affects it.
    uint32_t list, read;
  } cases[] = {
      {0, 0, {}, 0x5, 0x89},
      {0x80 | 0x800, 0x1, {{0, 2, 0, 0}}, 0x6, 0x1088},
      {0x80 | 0x804, 0x4, {{0, 0, 2, 0}}, 0x90, 0x4090},
      {0x80 | 0x8000, 0x8, {{0, 0, 0, 2}}, 0x304, 0x2008},
      {0x80 | 0x2000000, 0, {}, 0x204, 0x188},
      {0x80 | 0x80000, 0, {}, 0x4, 0xC8},
      {0x80 | 0x10000000, 0, {}, 0x4, 0x288},
      {0x80 | 0x20000000 | 0x4000000, 0, {}, 0x4, 0x488},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.general);
    // 0x36088884 is the union of the general flags in the table. Clearing those that the row does
    // not set keeps one row from leaking into the next.
    setFlags(row.general, 0x36088884 & ~row.general);
    ASSERT_EQ(DDCSetContextFlagSet(context, CTX_SET_EXTENDED, row.extended, ~row.extended), 0);
    const auto listFlags = [&](const DCListFilter* filter) {
      const auto put = [&](uint8_t** at, auto) {
        return WPutListRequest(at, context, filter, 0, 0);
      };
      // The flags are the second word, behind the version.
      return Parser{written(put).slice(4)}.u32();
    };
    EXPECT_EQ(listFlags(&row.filter), row.list);
    // Bits outside 0x85 go out only along with a filter, even where the context causes them: the
    // row with 0x2000000 gives 0x204 for its empty filter, but 0x204 & 0x85 = 0x4 for none.
    EXPECT_EQ(listFlags(nullptr), row.list & 0x85);
    EXPECT_EQ(written([&](uint8_t** at, auto limit) {
                return WPutReadRequest(at, limit, context, nullptr, 0, 0);
              }).slice(4, 4),
              Bytes{}.u32(row.read));
  }
}

TEST_F(Reading, TheReplyRoomFollowsTheCallersSize) {
  // The refusal ends each call after its first request, so the last request is the one whose room
  // is checked.
  server.otherwise([](auto&, auto&) { return refusal(ERR_NO_ACCESS); });
  const auto roomOf = [&](int32_t result) {
    EXPECT_EQ(result, ERR_NO_ACCESS);
    return server.lastVerb().replyRoom;
  };
  EXPECT_EQ(roomOf(toCallback(Verb::List)), 16384U);
  EXPECT_EQ(roomOf(toBuffer(Verb::List, 8)), 16384U);
  EXPECT_EQ(roomOf(toCallback(Verb::ReadReferences, 0)), 65504U);
  // A read to a callback needs a size, whereas references take 0 and get the largest room.
  EXPECT_EQ(toCallback(Verb::Read, 0), ERR_INVALID_PARAMETER);

  // The size, and the room for a callback, a continued read and continued references.
  const std::array<uint32_t, 4> cases[] = {{1, 513, 4096, 513},
                                           {4095, 4607, 4096, 4607},
                                           {4096, 4608, 4608, 4608},
                                           {64961, 65473, 65472, 65472},
                                           {100000, 65504, 65472, 65472}};
  // The room is the size plus 512, within limits: 4095 gives 4607. A callback gets 65504 at most
  // and a continued call 65472, so 64961 + 512 = 65473 is cut by one byte there. Only the
  // continued read has a lower limit, so size 1 gives 4096 and not 513.
  for (const auto& [size, callback, read, references] : cases) {
    EXPECT_EQ(roomOf(toCallback(Verb::Read, size)), callback);
    EXPECT_EQ(roomOf(toCallback(Verb::ReadReferences, size)), callback);
    EXPECT_EQ(roomOf(DDCReadToBuffer(context, nullptr, 1, size, 0, nullptr, &count)), read);
    EXPECT_EQ(roomOf(DDCReadReferenceToBuffer(context, nullptr, size, 0, nullptr, &count)),
              references);
  }
}

TEST_F(Reading, AListIsTheSameInEveryForm) {
  // The page in the middle is empty but names a next handle. It must be passed over, since a count
  // of 0 given to the caller would mean the end.
  serve({Page{1, 3}.entry(1, u"CN=a").entry(2, u"CN=a longer one").entry(3, u"CN=cd"), Page{2, 0},
         Page{kLast, 1}.entry(4, u"CN=e")});
  expectEverywhere(Verb::List, {"1 CN=a", "2 CN=a longer one", "3 CN=cd", "4 CN=e"});
  serve({Page{kLast, 0}});
  expectEverywhere(Verb::List, {});
}

TEST_F(Reading, ValuesAreTheSameInEveryForm) {
  // In UTF-16 this name takes 160 bytes with its terminator. The records thus differ much in size,
  // and the largest still fits below the 250 bytes where expectEverywhere stops growing.
  const std::string longName(79, 'n');
  Page first{1, INFO_VALUES, 3};
  // Two values: the single byte "x", then one of length 0, which comes back with a null value and
  // shows as "Raw".
  first.attribute(SYNTAX_BYTES_1, u"Raw", 2).counted(hex("78")).align().u32(0);
  first.attribute(SYNTAX_STRING_1, widen(longName), 3).name(u"a").name(u"bc").name(u"def");
  // The 16 is the length of the value: 4 for the 7, 4 for the string's own length, 6 for "me" with
  // its terminator, and 2 of padding, which the last align writes.
  first.attribute(SYNTAX_EMAIL, u"Mail", 1).more({16, 7}).name(u"me").align();
  serve({first,
         Page{kLast, INFO_VALUES, 1}.attribute(SYNTAX_NUMBER_1, u"N", 1).more({4, 0x64636261})});
  expectEverywhere(Verb::Read, {"Raw=x", "Raw", longName + "=a", longName + "=bc",
                                longName + "=def", "Mail=me", "N=abcd"});

  infoType = 0x70000 | INFO_NAMES;
  // For names alone the page has neither syntaxes nor value counts, just the strings, and the 3
  // counts them.
  serve({Page{kLast, infoType, 3}.name(u"ab").name(u"c").name(u"de")});
  expectEverywhere(Verb::Read, {"ab", "c", "de"});
}

TEST_F(Reading, ReferencesAreTheSameInEveryForm) {
  Page first{1, INFO_VALUES, 3};
  first.entry(1, u"CN=a").more({3}).attribute(SYNTAX_STRING_1, u"A", 2).name(u"xy").name(u"z");
  // An attribute without values keeps its line here. A read to a buffer refuses the same thing, as
  // RepliesThatMakeNoSenseAreRefused shows.
  first.attribute(SYNTAX_STRING_1, u"None", 0).attribute(SYNTAX_STRING_1, u"B", 1).name(u"w");
  // An entry without attributes still gives a record, so the caller learns of it.
  first.entry(2, u"CN=b").more({0});
  first.entry(3, u"CN=c").more({1}).attribute(SYNTAX_STRING_1, u"C", 1).name(u"v");
  serve({first, Page{kLast, INFO_VALUES, 1}.entry(4, u"CN=d").more({0})});
  expectEverywhere(Verb::ReadReferences, {"1 CN=a A=xy", "1 CN=a A=z", "1 CN=a None", "1 CN=a B=w",
                                          "2 CN=b", "3 CN=c C=v", "4 CN=d"});

  infoType = INFO_NAMES;
  serve({Page{kLast, infoType, 1}.entry(1, u"CN=a").more({2}).name(u"ab").name(u"c")});
  expectEverywhere(Verb::ReadReferences, {"1 CN=a ab", "1 CN=a c"});

  allAttributes = true;
  // The words 8 and 9 behind each entry must be stepped over. Taken as a count of names, the 8
  // would run past the end of the page.
  serve({Page{kLast, infoType, 2}.entry(1, u"CN=ab").more({8, 9}).entry(2, u"CN=cd").more({8, 9})});
  expectEverywhere(Verb::ReadReferences, {"1 CN=ab", "2 CN=cd"});
}

TEST_F(Reading, ACallbackNeedsRoomForOneValueOnly) {
  serve(
      {Page{kLast, INFO_VALUES, 1}.attribute(SYNTAX_STRING_1, u"A", 2).name(u"abc").name(u"def")});
  // "abc" takes 4 bytes with its terminator in the one-byte form. Both values fit into the same 4
  // bytes because the room is used again for the next value.
  EXPECT_EQ(toCallback(Verb::Read, 4), 0);
  EXPECT_EQ(toCallback(Verb::Read, 3), ERR_INSUFFICIENT_BUFFER);

  // Decoded, these take more room than their page.
  constexpr uint32_t kLists = 60;
  Page page{kLast, INFO_VALUES, 1};
  page.entry(1, u"CN=a").more({1}).attribute(SYNTAX_OCTET_LIST, u"A", kLists);
  // Each value is 8 bytes long, a count of 1 and an empty item, so the 60 values fill 720 bytes of
  // the page.
  for (uint32_t list = 0; list < kLists; ++list) page.more({8, 1, 0});
  serve({page});
  EXPECT_EQ(toCallback(Verb::ReadReferences, 300), 0);
  EXPECT_EQ(lines.size(), kLists);
}

TEST_F(Reading, ValuesThatAreNotShownDependOnTheContextAndTheForm) {
  const Lines shown{"A=y flags 5 at 2"};
  // Only the value with the flags 5 has the bit 4 that makes it shown. The first one is long, so
  // that room taken for a hidden value would be noticed.
  const Lines all{"A=" + std::string(500, 'x') + " flags 1 at 1", shown[0], "B=z flags 0 at 3"};
  infoType = INFO_STAMPED_VALUES;
  Page page{kLast, infoType, 2};
  page.attribute(SYNTAX_STRING_1, u"A", 2).stamp(1, 1).name(std::u16string(500, u'x'));
  page.stamp(5, 2).name(u"y").attribute(SYNTAX_STRING_1, u"B", 1).stamp(0, 3).name(u"z");
  const auto expectBoth = [&](const Lines& byCallback, const Lines& inBuffer) {
    EXPECT_EQ(toCallback(Verb::Read), 0);
    EXPECT_EQ(lines, byCallback);
    EXPECT_EQ(toBuffers(Verb::Read, 1000), 0);
    EXPECT_EQ(lines, inBuffer);
  };

  serve({page});
  expectBoth(shown, shown);
  // Room for one record and the texts "A" and "y" with their terminators. The hidden value of 500
  // letters must not need any of it.
  EXPECT_EQ(toBuffers(Verb::Read, sizeof(DCVALUE) + 4), 0);
  // This option affects the buffer form alone. The next one makes both forms give hidden values.
  setFlags(CTX_SEARCH_OPTION);
  expectBoth(shown, all);
  setFlags(CTX_LIST_READ_OPTION, CTX_SEARCH_OPTION);
  expectBoth(all, all);

  setFlags(0, CTX_LIST_READ_OPTION);
  infoType = INFO_VALUE_STAMPS;
  serve({Page{kLast, infoType, 1}
             .attribute(0, u"A", 2)
             .stamp(0, 1)
             .more({80})
             .stamp(4, 2)
             .more({90})});
  // For stamps alone the two forms differ even with neither option set: the buffer has the hidden
  // value too.
  expectBoth({"A #90 flags 4 at 2"}, {"A #80 flags 0 at 1", "A #90 flags 4 at 2"});
}

TEST_F(Reading, TheFilterChoosesTheFormOfReplicaPointers) {
  // The length 28 is 12 for the padded string and 16 for the four words, of which the third comes
  // back as `extra`.
  serve({Page{kLast, INFO_VALUES, 1}
             .attribute(SYNTAX_REPLICA_POINTER, u"R", 1)
             .more({28})
             .name(u"\\T")
             .more({1, 2, 3, 0})});
  const DCReadFilter filter{.extendedReplicas = 1};
  std::array<DCVALUE, 4> buffer{};
  ASSERT_EQ(DDCReadToBuffer(context, &filter, 1, 0, sizeof buffer, buffer.data(), &count), 0);
  // The page carries no flags for this type, so the library has to supply this one.
  EXPECT_EQ(buffer[0].flags, VALUE_SHOWN);
  EXPECT_EQ(static_cast<const DCReplicaPointer*>(buffer[0].value)->extra, 3U);

  // Handing the field back as the callback's result makes it the result of the whole call, which
  // saves a place to store it.
  const auto giveExtra = [](ContextHandle, const DCVALUE* value, void*) {
    return static_cast<int32_t>(static_cast<const DCReplicaPointer*>(value->value)->extra);
  };
  EXPECT_EQ(DDCReadToCB(context, &filter, 1, 100, giveExtra, nullptr), 3);
}

TEST_F(Reading, EveryEarlyEndClosesTheIteration) {
  for (const Verb verb : kVerbs) {
    SCOPED_TRACE(number(verb));
    const std::vector<Bytes> pages = twoPages(verb);
    serve(pages);
    afterEach = [] { return 7; };
    EXPECT_EQ(toCallback(verb), 7);
    EXPECT_EQ(lines.size(), 1U);
    expectClosed(verb, 1);
    afterEach = [] { return 0; };

    // Nine bytes hold no record, so the call fails after the first page has come, with its handle
    // 1 still open.
    EXPECT_EQ(toBuffer(verb, 9), ERR_INSUFFICIENT_BUFFER);
    expectClosed(verb, 1);

    // From the server this code must not pass for a full buffer.
    for (const bool buffered : {false, true}) {
      // Queued replies go before the handler set by serve, so the first page arrives and the
      // request for the second is refused.
      server.reply(pages[0]);
      server.refuse(ERR_INSUFFICIENT_BUFFER);
      EXPECT_EQ(buffered ? toBuffer(verb, 1000) : toCallback(verb), ERR_INSUFFICIENT_BUFFER);
      expectClosed(verb, 1);
    }
    EXPECT_EQ(count, 0U);

    server.clear();
    EXPECT_EQ(toBuffers(verb, 1000), 0);
    // A read that reaches the last page sends nothing more: no close, and no request for the final
    // call that gives a count of 0.
    EXPECT_THAT(server.verbNumbers(), ElementsAre(verb, verb));
  }
}

TEST_F(Reading, AReplyThatIsCutShortEndsTheRead) {
  for (const Verb verb : kVerbs) {
    const Bytes page = twoPages(verb)[0];
    for (size_t size = 0; size < page.size(); ++size) {
      SCOPED_TRACE(testing::Message() << "verb " << number(verb) << ", size " << size);
      // The cut page follows a whole one, and both name handle 1. That is therefore the handle to
      // close, whether or not the cut page still gave its own.
      serve({page, page.slice(0, size)});
      const int32_t other = verb != Verb::Read ? ERR_INVALID_REQUEST : ERR_INVALID_RESPONSE;
      EXPECT_THAT(toCallback(verb), testing::AnyOf(ERR_INVALID_RESPONSE, other));
      expectClosed(verb, 1);
      EXPECT_THAT(toBuffer(verb, 1000), testing::AnyOf(ERR_INVALID_RESPONSE, other));
      expectClosed(verb, 1);
    }
  }
}

TEST_F(Reading, RepliesThatMakeNoSenseAreRefused) {
  for (const Verb verb : {Verb::Read, Verb::ReadReferences}) {
    // The type is not the one asked for. The page is refused, yet its handle 5 was opened by the
    // server and must be closed.
    serve({Page{5, INFO_STAMPED_VALUES, 0}});
    EXPECT_EQ(toCallback(verb), ERR_INVALID_RESPONSE);
    EXPECT_EQ(toBuffer(verb, 100), ERR_INVALID_RESPONSE);
    expectClosed(verb, 5);
  }
  serve({Page{kLast, INFO_VALUES, 1}.attribute(SYNTAX_STRING_1, u"A", 0)});
  // An attribute without values gives a callback nothing to do, so the call succeeds, while the
  // buffer form refuses the page.
  EXPECT_EQ(toCallback(Verb::Read), 0);
  EXPECT_EQ(toBuffer(Verb::Read, 100), ERR_INVALID_RESPONSE);

  serve({Page{kLast, UINT32_MAX}});
  EXPECT_EQ(DDCListToBuffer(context, nullptr, 0, 0, nullptr, &count), ERR_INVALID_RESPONSE);
}

TEST_F(Reading, EndlessEmptyPagesAreRefused) {
  for (const Verb verb : kVerbs) {
    // Handle 0 leads back to this same page, so without a limit the call would ask for ever.
    serve({verb == Verb::List ? Page{0, 0} : Page{0, INFO_VALUES, 0}});
    EXPECT_EQ(toCallback(verb), ERR_INVALID_RESPONSE);
  }
  EXPECT_EQ(toBuffer(Verb::ReadReferences, 100), ERR_INVALID_RESPONSE);
  expectClosed(Verb::ReadReferences, 0);

  ServerIteration pages{context, vtx::Verb::List, 0};
  // One page in every kMaxIdlePages makes progress, so the run of idle pages stays one below the
  // limit. This passes only if progress resets the count.
  for (uint32_t page = 1; page < 3 * ServerIteration::kMaxIdlePages; ++page) {
    ASSERT_EQ(pages.checkProgress(page % ServerIteration::kMaxIdlePages == 0), 0);
  }
}

TEST_F(Reading, AContextKeepsOnePlace) {
  // Holds one record with "A" and "x" and their terminators, 2 bytes each, so each call gives a
  // single value.
  constexpr uint32_t kOneValue = sizeof(DCVALUE) + 4;
  serve(twoPages(Verb::Read));
  ASSERT_EQ(toBuffer(Verb::Read, kOneValue), 0);
  ASSERT_EQ(toBuffer(Verb::Read, kOneValue), 0);
  EXPECT_THAT(lines, ElementsAre("A=x", "A=y"));

  serve(twoPages(Verb::Read));
  infoType = INFO_NAMES;
  // The pages were built with INFO_VALUES, so asking for names is refused. The failure also ends
  // the old read, and the next call can start afresh.
  EXPECT_EQ(toBuffer(Verb::Read, kOneValue), ERR_INVALID_RESPONSE);
  infoType = INFO_VALUES;
  ASSERT_EQ(toBuffer(Verb::Read, kOneValue), 0);

  serve(twoPages(Verb::List));
  ASSERT_EQ(toBuffer(Verb::List, sizeof(Record) + 5), 0);
  // The context has one open iteration at most: a list that starts while a read is under way first
  // closes that read.
  EXPECT_THAT(server.verbNumbers(), ElementsAre(Verb::CloseIteration, Verb::List));
  DDCFreeContext(context);
  expectClosed(Verb::List, 1);
}

TEST_F(Reading, ACallbackMayFreeTheContext) {
  // The pages are two, so the call would need the context again after the callback returns. It has
  // to notice that the context is gone.
  afterEach = [&] {
    DDCFreeContext(context);
    return 0;
  };
  for (const Verb verb : kVerbs) {
    // The round before has freed its context, so each verb needs one of its own.
    context = newContext();
    ASSERT_EQ(connect(context, server), 0);
    serve(twoPages(verb));
    EXPECT_EQ(toCallback(verb), ERR_INVALID_CONTEXT);
  }
}

TEST_F(Reading, AllocationsAreFewAndMayFail) {
  for (const Verb verb : kVerbs) {
    serve(twoPages(verb));
    for (const bool buffered : {false, true}) {
      size_t needed = 0;
      // Lets the first allocation fail, then the second, and so on, until a call gets by without a
      // failure. If the only allocation is number 0, the round with 1 succeeds and `needed` stays
      // 1, the number of allocations made.
      for (bool failed = true; failed; needed += failed ? 1 : 0) {
        const FailingAllocation failing{needed};
        const int32_t result = buffered ? toBuffers(verb, 100) : toCallback(verb, 5000);
        failed = failing.happened();
        ASSERT_EQ(result, failed ? ERR_INSUFFICIENT_MEMORY : 0);
      }
      // A read to a callback takes its request and its value area in one block.
      EXPECT_EQ(needed, buffered || verb == Verb::Read ? 1U : 2U);
    }
  }
}

TEST_F(Reading, SectionsCanBeReadAtACursor) {
  const Bytes section = Page{INFO_VALUES, 1}.attribute(SYNTAX_STRING_1, u"ab", 1).name(u"x");
  const uint8_t* end = section.data() + section.size();
  std::array<uint8_t, 8> area{};
  // Copies the record but not its text. The value can be read after the call because it lies in
  // `area`, which outlives it.
  const auto take = [](ContextHandle, const DCVALUE* value, void* user) {
    *static_cast<DCVALUE*>(user) = *value;
    return 0;
  };
  DCVALUE value{};
  const uint8_t* cursor = section.data();
  ASSERT_EQ(WGetReadBuffer(&cursor, end, context, 1, 0, 8, area.data(), take, &value), 0);
  EXPECT_EQ(cursor, end);
  EXPECT_EQ(text(value.value), u"x");

  // Skips the type and the count, two words that belong to the section and not to the attribute.
  cursor = &section[8];
  uint8_t* top = area.data() + area.size();
  ASSERT_EQ(WGetReadDCVALUEHeader(context, &cursor, end, 1, area.data(), &top, &value, &count), 0);
  // The value "x" stays unread: 4 bytes of length and 4 of text lie between the cursor and the
  // end.
  EXPECT_EQ(cursor, end - 8);
  // The name is stored at the upper end of the area and `top` moves down to it, which leaves the
  // lower part free for values.
  EXPECT_EQ(value.attribute, top);
  EXPECT_EQ(std::tuple(text(top), value.syntax, value.value, count),
            std::tuple(u"ab", SYNTAX_STRING_1, nullptr, 1U));
}

}  // namespace
}  // namespace vtx::test
