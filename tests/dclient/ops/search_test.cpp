/*
 * Tests searching at two levels: DDCSearchFromPartition reads one partition page by page, and
 * DDCSearchToCB also follows the referrals to further partitions and servers. PartitionSearchTest
 * scripts the server's replies and compares the request bytes, whereas ChaseTest runs against a
 * small directory with two servers. In both, a SearchRecorder logs the callbacks as text, and its
 * `answers` choose what a callback returns, which is how tests stop or pause a search. The last
 * fixture checks that searches and iterators log in on the servers they reach.
 */
#include "dclient/ops/search/referral_list.h"
#include "tests/dclient/ops/search_recorder.h"
#include "tests/support/directory/login.h"
#include "tests/support/directory/sample_fixture.h"
#include "tests/support/trace_capture.h"
#include "vtx/iterator.h"
#include "vtx/login.h"
#include "vtx/memory.h"

namespace vtx::test {
namespace {

using testing::HasSubstr;
using Recorder = SearchRecorder;

constexpr uint32_t kNone = VTX_NO_ITERATION;
constexpr uint32_t kSize = 200;
// As a callback's answer this code is special: if the context holds a block for the search, it
// means a pause; otherwise it ends the search like another error.
constexpr int32_t kFull = ERR_INSUFFICIENT_BUFFER;

constexpr DCSearchSubExp kNoTerms{};
// A node with zero terms matches every entry. It is sent as the words 1, 0, which end the requests
// expected below.
constexpr DCSearchExp kEverything{SEARCH_TERMS_1, &kNoTerms};

// One reply to a search. `iteration` is what the next request must quote, and kNone marks the last
// page. The word 4 before each referral is the number that the referral callback receives, hence
// "4 at O=X" in the logs.
Bytes page(uint32_t iteration, const std::vector<std::u16string>& entries,
           const std::vector<std::u16string>& referrals = {}) {
  Bytes bytes = Bytes{}.words({iteration, 0, INFO_VALUES, 0}).raw(foundEntries(entries));
  bytes.align().words({0, static_cast<uint32_t>(referrals.size())});
  for (const std::u16string& referral : referrals) bytes.align().u32(4).string(referral);
  return bytes;
}

class PartitionSearchTest : public ConnectedTest {
 protected:
  // The recorder reads 8-bit strings, so Unicode is switched off. With \TREE as the base, the
  // referral \TREE\O=X is reported as O=X.
  void SetUp() override {
    ConnectedTest::SetUp();
    useUnicode(false);
    ASSERT_EQ(DDCSetContextBaseDN(context, "\\TREE", SlashDelims), 0);
    setFlags(CTX_TYPED_NAMES);
  }

  // Clears the events but neither `answers` nor `found`, so both carry over from one search to the
  // next within a test.
  int32_t searchWith(uint32_t version, const DCSearchFilter* with) {
    seen.events.clear();
    return DDCSearchFromPartition(context, version, with, kSize, Recorder::onEntry,
                                  Recorder::onValue, &seen, Recorder::onReferral, &seen, &found);
  }
  int32_t search(const std::vector<VerbExchange>& exchanges) {
    return run([this] { return searchWith(3, &filter); }, exchanges);
  }

  // The version 3 request for the unchanged `filter`: version, flags, iteration, entry, scope 2,
  // number 9, info type, mask, then 1, 0 for no attribute selection and 1, 0 for kEverything. A
  // test that changes the filter needs other bytes.
  static VerbExchange asking(uint32_t iteration, Bytes reply, int32_t code = 0) {
    return {Verb::Search, Bytes{}.words({3, 2, iteration, kEntryID, 2, 9, 1, 0x1000, 1, 0, 1, 0}),
            kSize + 512, std::move(reply), code};
  }

  // Skips the version, the first four bytes of the request, and returns the flag word behind it.
  uint32_t sentFlags(uint32_t version = 4) {
    server.reply(page(kNone, {}));
    EXPECT_EQ(searchWith(version, &filter), 0);
    return Parser{server.lastVerb().data.slice(4)}.u32();
  }

  // A block kept in the context is what lets a search pause and go on later; without one, a pause
  // is treated as an early end.
  void leaveBlock() { DDCSetContextIterationInfo(context, VTX_SEARCH_VERB, kNone, DMAlloc(1)); }

  // The iteration that the context keeps with its block, if it has one.
  std::optional<uint32_t> keptIteration() const {
    uint32_t iteration = 0;
    void* block = nullptr;
    DDCGetContextIterationInfo(context, VTX_SEARCH_VERB, &iteration, &block);
    // Puts back what was just read, so that looking does not change what the next search finds.
    DDCSetContextIterationInfo(context, VTX_SEARCH_VERB, iteration, block);
    return block != nullptr ? std::optional{iteration} : std::nullopt;
  }

  DCSearchFilter filter{.scope = 2,
                        .number = 9,
                        .mask = ENTRY_RDN,
                        .infoType = INFO_VALUES,
                        .expression = &kEverything};
  Recorder seen;
  uint32_t found = 0;
};

// Version 2 has no mask, version 3 adds it, and version 4 adds the time stamp as 100 and 3 << 16 |
// 2 = 0x30002. In version 5 the wish for extended replicas also sets 0x10 in the flags, giving
// 0x12. Without a filter, the scope is 0, the number kNone and the mask 0x2000.
TEST_F(PartitionSearchTest, LaysOutEachVersionOfTheRequest) {
  const void* const names[] = {"Room", nullptr};
  const DCAttributeSelection selection{
      .extendedReplicas = 1, .attributes = names, .timeStamp = {100, 2, 3}};
  filter.selection = &selection;
  const Bytes rest = Bytes{}.words({0, 1}).string(u"Room").align().words({1, 0});
  const auto row = [&](const char* name, uint32_t version, const DCSearchFilter* with, Bytes sent) {
    // Copies `version` and `with`, because the call runs after `row` has returned and its
    // parameters are gone.
    return CallCase{name,         [=, this] { return searchWith(version, with); },
                    Verb::Search, std::move(sent),
                    kSize + 512,  page(kNone, {})};
  };
  expectCalls({
      row("no filter", 4, nullptr,
          Bytes{}.words({4, 2, kNone, kEntryID, 0, kNone, 1, 0x2000, 0, 0, 1, 0, 1, 0})),
      row("2", 2, &filter, Bytes{}.words({2, 2, kNone, kEntryID, 2, 9, 1}).raw(rest)),
      row("3", 3, &filter, Bytes{}.words({3, 2, kNone, kEntryID, 2, 9, 1, 0x1000}).raw(rest)),
      row("4", 4, &filter,
          Bytes{}.words({4, 2, kNone, kEntryID, 2, 9, 1, 0x1000, 100, 0x30002}).raw(rest)),
      row("5", 5, &filter,
          Bytes{}.words({5, 0x12, kNone, kEntryID, 2, 9, 1, 0x1000, 100, 0x30002}).raw(rest)),
  });

  filter.expression = nullptr;
  // The empty script means that the missing expression is refused before a request is sent.
  EXPECT_EQ(search({}), ERR_INVALID_PARAMETER);
}

TEST_F(PartitionSearchTest, BuildsTheFlagWord) {
  struct Row {
    uint32_t general, extended, options, sent;
  };
  // The word is not a plain copy of the options: 0x2C yields just 0x4000000 beside the usual 0x2.
  // In the first row 0x8 replaces that 0x2.
  for (const Row& row : {Row{0x804, 0, 0, 0x8},
                         {0x80000, 0, 0, 0x42},
                         {0x2000000, 0x4, 0x1, 0x114002},
                         {0x4000000, 0x8, 0x2, 0x242002},
                         {0x10000000, 0x20, 0x4, 0x2480002},
                         {0x20000000, 0, 0x10, 0x1800402},
                         {0, 0, 0x2C, 0x4000002}}) {
    setFlags(row.general);
    DDCSetContextFlagSet(context, CTX_SET_EXTENDED, row.extended, ~row.extended);
    filter.options = row.options;
    EXPECT_EQ(sentFlags(), row.sent);
    // Takes the row's general flags away again; otherwise they would add bits to the next row.
    setFlags(0, row.general);
  }
}

TEST_F(PartitionSearchTest, ExpectsExtendedReplicaPointersAsTheVersionSays) {
  DCAttributeSelection selection{};
  filter.selection = &selection;
  filter.mask = ENTRY_FLAGS;
  const auto keepExtra = [](ContextHandle, const DCVALUE* value, void* extra) {
    *static_cast<uint32_t*>(extra) = static_cast<const DCReplicaPointer*>(value->value)->extra;
    return 0;
  };
  struct Row {
    uint32_t version, asked, extra;
  };
  // The extra word of a replica pointer is expected in version 4 without being asked for, in
  // version 5 on request, and in version 3 not even then. Nothing in the reply announces it, so
  // the parser must conclude it from the version and the selection.
  for (const Row& row : {Row{3, 1, 0}, {4, 0, 0x55}, {5, 0, 0}, {5, 1, 0x55}}) {
    Bytes replica = Bytes{}.string(u"\\TREE").align().words({1, 2});
    if (row.extra != 0) replica.u32(row.extra);
    server.reply(Bytes{}
                     .words({kNone, 0, 1, 0, 1, 0, 1, 1, SYNTAX_REPLICA_POINTER})
                     .string(u"R")
                     .u32(1)
                     .counted(replica.u32(0))
                     .words({0, 0}));
    selection.extendedReplicas = row.asked;
    // Starts at 1, which no row expects, so a result of 0 proves that the callback ran.
    uint32_t extra = 1;
    EXPECT_EQ(DDCSearchFromPartition(context, row.version, &filter, kSize, nullptr, keepExtra,
                                     &extra, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(extra, row.extra) << row.version;
  }
}

TEST_F(PartitionSearchTest, DeliversEntriesValuesAndReferralsPageByPage) {
  // The search adds to the caller's count: 10 and the three entries A, Bb and C make 13. The
  // second page is empty but quotes iteration 8, so it does not end the search.
  found = 10;
  EXPECT_EQ(search({asking(kNone, page(7, {u"A", u"Bb"}, {u"\\TREE\\O=X"})), asking(7, page(8, {})),
                    asking(8, page(kNone, {u"C"}, {u"\\TREE\\O=Yy", u"\\TREE\\O=Z"}))}),
            0);
  EXPECT_EQ(seen.log(),
            "A; T=A1; T=A2; Bb; T=Bb1; T=Bb2; 4 at O=X; C; T=C1; T=C2; 4 at O=Yy; 4 at O=Z");
  EXPECT_EQ(found, 13);
}

TEST_F(PartitionSearchTest, ClosesTheIterationAtEveryEarlyEnd) {
  const Bytes whole = page(7, {u"A", u"B"}, {u"\\TREE\\O=X"});
  const VerbExchange closed = closing(7, Verb::Search);
  for (const char* event : {"A", "T=A1", "4 at O=X"}) {
    // No block was left in the context, so kFull closes the iteration here just as 5 does.
    for (const int32_t answer : {5, kFull}) {
      seen.answers = {{event, answer}};
      EXPECT_EQ(search({asking(kNone, whole), closed}), answer);
      EXPECT_EQ(seen.events.back(), event);
    }
  }
  seen.answers.clear();

  EXPECT_EQ(search({asking(kNone, whole), asking(7, {}, ERR_NO_ACCESS), closed}), ERR_NO_ACCESS);
  EXPECT_EQ(search({asking(kNone, whole), asking(7, {}), closed}), ERR_REMOTE_FAILURE);
  EXPECT_EQ(search({asking(kNone, Bytes{}.words({7, 0, INFO_NAMES, 0, 0, 0, 0})), closed}),
            ERR_REMOTE_FAILURE);
  // Starts at 4 because the iteration fills the first four bytes; a shorter reply gives no number
  // to close.
  for (size_t size = 4; size < whole.size(); ++size) {
    EXPECT_THAT(search({asking(kNone, whole.slice(0, size)), closed}),
                testing::AnyOf(ERR_REMOTE_FAILURE, ERR_INVALID_RESPONSE))
        << size;
  }
}

TEST_F(PartitionSearchTest, GivesUpOnEndlessPages) {
  server.otherwise([](auto&, auto&) { return VerbReply{page(7, {})}; });
  EXPECT_EQ(searchWith(4, &filter), ERR_INVALID_RESPONSE);
  EXPECT_EQ(server.lastVerb().verb, Verb::CloseIteration);

  // A thousand referrals do not fit into the 712 bytes that kSize gives, so the search below asks
  // with 60000. They have the same name, yet each counts towards the limit: the page that first
  // exceeds it is number VTX_MAX_SEARCH_REFERRALS / 1000 + 1.
  const Bytes flood = page(7, {}, std::vector<std::u16string>(1000, u"\\TREE\\O=X"));
  server.otherwise([=](auto&, const VerbRequest& request) {
    return request.verb == Verb::Search ? VerbReply{flood} : refusal(ERR_NO_ACCESS);
  });
  server.clear();
  EXPECT_EQ(DDCSearchToCB(context, &filter, 60000, nullptr, nullptr, nullptr, nullptr),
            ERR_REMOTE_FAILURE);
  EXPECT_EQ(std::ranges::count(server.verbNumbers(), Verb::Search),
            VTX_MAX_SEARCH_REFERRALS / 1000 + 1);
}

TEST_F(PartitionSearchTest, SurvivesACallbackThatFreesTheContext) {
  server.reply(page(7, {u"A", u"B"}));
  // Frees the handle at "A", while the page still holds that entry's values and "B". The search
  // must notice this before it uses the context again.
  const auto free = [](ContextHandle handle, const void*, void*) {
    DDCFreeContext(handle);
    return 0;
  };
  EXPECT_EQ(DDCSearchToCB(context, &filter, kSize, free, Recorder::onValue, nullptr, &seen),
            ERR_INVALID_CONTEXT);
}

TEST_F(PartitionSearchTest, FinishesThePageOfAnInstalmentAndGoesOnFromThere) {
  leaveBlock();
  // A pause asked for at an entry or a value does not cut the page: the rest is delivered, then
  // iteration 7 is stored and kFull returned. The next call quotes 7, so no entry is lost or
  // repeated.
  for (const char* event : {"A", "T=A1"}) {
    seen.answers = {{event, kFull}};
    EXPECT_EQ(search({asking(kNone, page(7, {u"A", u"B"}))}), kFull);
    EXPECT_EQ(seen.log(), "A; T=A1; T=A2; B; T=B1; T=B2");
    EXPECT_EQ(keptIteration(), 7);

    EXPECT_EQ(search({asking(7, page(kNone, {u"C"}))}), 0);
    EXPECT_EQ(keptIteration(), kNone);
  }

  // On the last page the referrals still come, also when the caller wants no more entries.
  seen.answers = {{"A", kFull}, {"T=A2", 5}};
  // "A" asks for a pause and "T=A2" then answers 5. That drops "B", but the result remains the
  // kFull that came first.
  EXPECT_EQ(search({asking(kNone, page(kNone, {u"A", u"B"}, {u"\\TREE\\O=X"}))}), kFull);
  EXPECT_EQ(seen.log(), "A; T=A1; T=A2; 4 at O=X");

  seen.answers = {{"A", 5}};
  EXPECT_EQ(search({asking(kNone, page(7, {u"A"})), closing(7, Verb::Search)}), 5);
  EXPECT_EQ(keptIteration(), kNone);
}

TEST_F(PartitionSearchTest, KeepsTheBlockOfAChaseOnlyWhileItIsUnfinished) {
  setFlags(CTX_CONTINUED_SEARCH);
  leaveBlock();
  seen.answers = {{"A", kFull}};
  const auto chase = [&](Bytes reply) {
    server.reply(std::move(reply));
    return DDCSearchToCB(context, &filter, kSize, Recorder::onEntry, nullptr, nullptr, &seen);
  };
  EXPECT_EQ(chase(page(7, {u"A", u"B"})), kFull);
  EXPECT_EQ(keptIteration(), 7);
  EXPECT_EQ(chase(page(kNone, {u"C"})), 0);
  // Bytes 8 to 11 are the iteration, the third word of the request: the second call resumed at 7.
  EXPECT_EQ(server.lastVerb().data.slice(8, 4), Bytes{}.u32(7));
  // A finished chase removes the block, whereas DDCSearchFromPartition keeps it with kNone.
  EXPECT_EQ(keptIteration(), std::nullopt);
  EXPECT_EQ(seen.log(), "A; B; C");
}

TEST_F(PartitionSearchTest, ReusesTheLowestSlotOfAGrowingReferralList) {
  SearchReferralList* list = nullptr;
  char name[] = "O=X";
  // Without a list there can be no duplicate, and none is created for the check.
  EXPECT_EQ(UniqueReferral(context, &list, {0, name}), 0);
  EXPECT_EQ(list, nullptr);
  // SearchReferralCB stores repeated names unchecked. The 33rd referral makes the list grow, and
  // UniqueReferral later finds "O=X" among the "o=x" because case does not count.
  for (uint32_t i = 0; i < 33; ++i) ASSERT_EQ(SearchReferralCB(context, i, "o=x", &list), 0);
  EXPECT_EQ(list->capacity, 64);
  EXPECT_EQ(UniqueReferral(context, &list, {0, name}), ERR_DUPLICATE_VALUE);
  EXPECT_EQ(UniqueReferral(context, &list, {}), ERR_SYSTEM_FAILURE);

  const auto takeNumber = [&] {
    SearchReferral taken{};
    RemoveReferralFromList(list, &taken);
    // Removal passes the name to the caller, who frees it. The list therefore holds copies and not
    // the local `name`.
    DMFree(taken.dn);
    return taken.number;
  };
  EXPECT_EQ(takeNumber(), 0);
  name[2] = 'Y';
  // Number 0 has left the first slot, so 99 moves in there and is taken next, ahead of 1. From 33
  // referrals, three removals and one addition leave 31.
  EXPECT_EQ(UniqueReferral(context, &list, {99, name}), 0);
  EXPECT_EQ(takeNumber(), 99);
  EXPECT_EQ(takeNumber(), 1);
  EXPECT_EQ(GetReferralsCountFromList(list), 31);
  FreeReferralList(list);
}

// \T and O=B\OU=C are partitions on `near`; O=B is one on `far`.
class ChaseTest : public LibraryTest {
 protected:
  ChaseTest() {
    for (const char16_t* name : {u"\\T\\O=B", u"\\T\\O=B\\OU=C"}) directory.add(name, u"Unit");
    for (const char16_t* name : {u"\\T\\CN=a", u"\\T\\O=B\\CN=b", u"\\T\\O=B\\OU=C\\CN=c"}) {
      directory.add(name, u"User", {textAttribute(u"Title", {u"Agent"})});
    }
    directory.addPartition(u"\\T", {&near});
    directory.addPartition(u"\\T\\O=B", {&far});
    directory.addPartition(u"\\T\\O=B\\OU=C", {&near});
  }

  void SetUp() override {
    LibraryTest::SetUp();
    useUnicode(false);
    ASSERT_EQ(connect(context, near), 0);
    ASSERT_EQ(DDCSetContextBaseDN(context, "\\T", SlashDelims), 0);
    setFlags(CTX_TYPED_NAMES);
    toRoot();
  }

  // A search starts from the server and entry of the context, so both are set again before another
  // one.
  void toRoot() {
    ASSERT_EQ(connect(context, near), 0);
    DDCSetContextEntryID(context, near.idOf(u"\\T"));
  }

  int32_t search() {
    toRoot();
    seen.events.clear();
    return DDCSearchToCB(context, &filter, kSize, Recorder::onEntry, nullptr, Recorder::onPartition,
                         &seen);
  }

  // Every partition is empty and refers to all of `names`. The bases are noted in `searched`.
  void referEverywhereTo(const std::vector<std::u16string>& names) {
    // The handler outlives this call, so it holds its own copy of `names`. It reads the request in
    // order: version, flags, iteration, then the entry. Flag 0x8 asks for tuned names.
    directory.on(Verb::Search, [=, this](VerbCall& call) {
      call.request.u32();
      const bool tuned = (call.request.u32() & 0x8) != 0;
      call.request.u32();
      searched += narrow(call.heldEntry().rdn) + " ";
      call.reply.words({kNone, 0, INFO_VALUES, 0, 0, 0, static_cast<uint32_t>(names.size())});
      for (const std::u16string& name : names) {
        call.reply.align().u32(0);
        tuned ? writeName(call.reply, directory.at(name), {.tuned = true})
              : void(call.reply.string(name));
      }
    });
  }
  std::string takeSearched() {
    // The handler writes `searched` while serving a request, hence the lock. The exchange empties
    // it for the next search.
    const auto locked = directory.lock();
    return std::exchange(searched, {});
  }

  std::string searched;
  Directory directory{u"T"};
  // The servers are references into `directory`, which must therefore be declared before them.
  DirectoryServer& near = directory.addServer(u"\\T\\CN=Near");
  DirectoryServer& far = directory.addServer(u"\\T\\CN=Far");

  const DCVALUE titled{.type = ITEM_ATTRIBUTE, .attribute = "Title"};
  const DCSearchExp hasTitle{SEARCH_ITEM, &titled};
  DCSearchFilter filter{
      .scope = 2, .mask = ENTRY_RDN, .infoType = INFO_VALUES, .expression = &hasTitle};
  Recorder seen;
};

TEST_F(ChaseTest, CrossesThreePartitionsOnTwoServers) {
  const TraceCapture capture;
  EXPECT_EQ(search(), 0);
  EXPECT_EQ(seen.log(),
            "CN=a; 1 in -, next O=B; CN=b; 1 in O=B, next O=B\\OU=C; CN=c; 1 in O=B\\OU=C, next -");
  EXPECT_EQ(std::ranges::count(near.verbsServed(), Verb::Search), 2);
  EXPECT_EQ(std::ranges::count(far.verbsServed(), Verb::Search), 1);
  // The search writes this option into the caller's filter and leaves it there.
  EXPECT_EQ(filter.options, SEARCH_FULL_REPLICAS);
  EXPECT_THAT(capture.text(), HasSubstr("2 referrals global referral list, nextRef O=B\n"));
}

TEST_F(ChaseTest, TakesOnlyTheRootOfAPartitionAmongChildren) {
  filter.scope = SEARCH_SCOPE_CHILDREN;
  filter.expression = &kEverything;
  EXPECT_EQ(search(), 0);
  // O=B is a child of \T but the root of another partition, so it is found there, by itself: CN=b
  // below it is not reported and O=B\OU=C is not visited.
  EXPECT_EQ(seen.log(), "CN=Near; CN=Far; CN=a; 3 in -, next O=B; O=B; 1 in O=B, next -");
  EXPECT_EQ(filter.scope, SEARCH_SCOPE_CHILDREN);
}

TEST_F(ChaseTest, SearchesEachPartitionOnceWhateverTheServersReferTo) {
  // The referrals lead back to \T itself and name O=B twice in different case; neither may cause a
  // second visit.
  referEverywhereTo({u"\\T", u"\\T\\O=B", u"\\T\\o=b", u"\\T\\O=B\\OU=C"});
  EXPECT_EQ(search(), 0);
  EXPECT_EQ(takeSearched(), "T O=B OU=C ");

  toRoot();
  setFlags(CTX_UNICODE | CTX_TUNED_NAMES);
  // The filter's strings are 8-bit and would not suit a Unicode context, so this search passes
  // none.
  EXPECT_EQ(DDCSearchToCB(context, nullptr, kSize, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(takeSearched(), "T O=B OU=C ");
}

TEST_F(ChaseTest, EndsAtAnErrorOrACallbacksWish) {
  EXPECT_EQ(DDCSearchToCB(context, &filter, 0, nullptr, nullptr, nullptr, nullptr),
            ERR_INVALID_PARAMETER);
  for (const char* event : {"CN=b", "1 in -, next O=B"}) {
    seen.answers = {{event, 5}};
    EXPECT_EQ(search(), 5);
    EXPECT_EQ(seen.events.back(), event);
  }

  referEverywhereTo({u"\\T\\O=Gone", u"\\T\\O=B"});
  // A referral that cannot be resolved ends the chase: O=B, next in the list, is not tried.
  EXPECT_EQ(search(), ERR_NO_SUCH_ENTRY);
  EXPECT_EQ(seen.log(), "0 in -, next O=Gone");
}

TEST_F(ChaseTest, NeverCallsASearchCompleteThatSkippedEntries) {
  const auto failAtFar = [](VerbCall& call) {
    // The far server's kFull skips O=B and the chase goes on to OU=C, but the code must survive as
    // the final result; a 0 would claim that O=B had been searched.
    if (call.server.self().rdn == u"CN=Far") throw Refusal{kFull};
    call.reply = page(kNone, {}, {u"\\T\\O=B", u"\\T\\O=B\\OU=C"});
  };
  directory.on(Verb::Search, failAtFar);
  EXPECT_EQ(search(), kFull);
  EXPECT_EQ(seen.log(), "0 in -, next O=B; 0 in O=B\\OU=C, next -");
}

TEST_F(ChaseTest, ResolvesWithTheFlagsThatTheFilterImplies) {
  referEverywhereTo({u"\\T\\O=B"});
  std::atomic<uint32_t> asked = 0;
  directory.on(Verb::ResolveName, [&](VerbCall& call) {
    call.request.u32();
    asked = call.request.u32() & 0x3004E;
    throw Refusal{ERR_NO_ACCESS};
  });
  struct Row {
    uint32_t options, resolveFlags, asked;
  };
  // The resolve flags are not passed on as they are: 0x30000 turns into 0x4, and 0x20000 alone
  // changes nothing. The mask 0x3004E keeps those high bits visible, so sending them would fail
  // the comparison.
  for (const Row& row : {Row{0, 0, 0x2}, {0x2, 0x8, 0x48}, {0, 0x30000, 0x4}, {0, 0x20000, 0x2}}) {
    filter.options = row.options;
    filter.resolveFlags = row.resolveFlags;
    EXPECT_NE(search(), 0);
    EXPECT_EQ(asked, row.asked);
  }
}

TEST_F(ChaseTest, TakesNoMoreMemoryForMorePages) {
  // A first search gets one-time allocations out of the way before the counting starts.
  ASSERT_EQ(search(), 0);
  const auto allocationsOfASearch = [&] {
    const size_t before = allocationCount();
    EXPECT_EQ(search(), 0);
    return allocationCount() - before;
  };
  const size_t few = allocationsOfASearch();
  for (int i = 0; i < 200; ++i) {
    directory.add(u"\\T\\O=B\\CN=" + widen(std::to_string(i)), u"User",
                  {textAttribute(u"Title", {u"Agent"})});
  }
  // With 200 more entries the count must stay the same, so a page may not cost an allocation of
  // its own. The 201 in the log are these and CN=b.
  EXPECT_EQ(allocationsOfASearch(), few);
  EXPECT_THAT(seen.log(), HasSubstr("CN=199; 201 in O=B, next O=B\\OU=C; CN=c"));

  seen.answers = {{"CN=50", 5}};
  EXPECT_EQ(search(), 5);
  EXPECT_EQ(far.verbsServed().back(), Verb::CloseIteration);
  EXPECT_EQ(far.openIterations(), 0);
}

using SearchAsUserTest = SampleTreeTest;

TEST_F(SearchAsUserTest, AuthenticatesAtEveryServerBeforeItAsks) {
  // The login belongs to a connection, so a search or iterator that reaches another server without
  // logging in there is refused.
  const auto requireEve = [](VerbCall& call) {
    if (call.connection.state<Client>().name != sample::kEve) throw Refusal{ERR_NO_ACCESS};
  };
  directory.on(Verb::Search, [=](VerbCall& call) {
    requireEve(call);
    call.reply = page(kNone, {}, {sample::kTree});
  });
  directory.on(Verb::Iterator, [=](VerbCall& call) {
    requireEve(call);
    call.reply.words({kNone, 0, ITER_SEND});
  });
  ASSERT_EQ(resolve(sample::kEve, RESOLVE_WRITABLE), 0);
  ASSERT_EQ(DDCLogin(context, "eve-secret"), 0);

  EXPECT_EQ(DDCSearchToCB(context, nullptr, kSize, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(directory.alpha.verbsServed().back(), Verb::Search);

  ASSERT_EQ(resolve(sample::kSales, RESOLVE_MASTER), 0);
  DCIter iterator{.context = context};
  const auto ignore = [](DCIter*, void*) { return 0; };
  EXPECT_EQ(DDCIteratorToCB(ITER_SEND, &iterator, kSize, ignore, nullptr, nullptr, nullptr), 0);
  // The call leaves its command buffer in the iterator, and the caller frees it.
  DMFree(iterator.commands);
}

}  // namespace
}  // namespace vtx::test
