/*
 * Creates and modifies entries and compares every request with a scripted one. Values that do not
 * fit into one request go out in chunks, tied together by the handle that each reply gives for the
 * next request. A server that refuses a version is offered an older one, but only until it has
 * accepted a chunk; after that an error ends the call and closes the iteration. The wrapped hooks
 * return two globals that outlive a test, so a test that turns retries on must turn them off
 * again.
 */
#include "tests/dclient/ops/changes_fixture.h"
#include "tests/support/trace_capture.h"

// The library's own hooks never ask for retries, so this program is linked with others.
namespace {
int32_t skulkDelay = 0;
int32_t retryModify = 0;
}  // namespace
// NOLINTBEGIN(bugprone-reserved-identifier): the linker's names.
extern "C" int32_t __wrap_GetSkulkDelay() { return skulkDelay; }
extern "C" int32_t __wrap_GetRetryModify() { return retryModify; }
// NOLINTEND(bugprone-reserved-identifier)

namespace vtx::test {
namespace {

constexpr int32_t kOldServer = ERR_INVALID_API_VERSION;
constexpr uint32_t kSmall = 8192;
constexpr uint32_t kLarge = 65536;

class Create : public ChangesTest {
 protected:
  auto create(const Photos& photos, const void* rdn = u"CN=Ann") {
    // Holds the photos by reference, so they must live until run() has returned.
    return
        [=, this, &photos] { return DDCCreateEntry(context, rdn, photos.count(), photos.data()); };
  }

  // Up to the first of `count` values.
  static Bytes head(uint32_t version, uint32_t flags, uint32_t handle, uint32_t count) {
    Bytes bytes = words({version, flags});
    if (version != 0) bytes.u32(handle);
    // Version 0 has no handle. Up to version 3 the entry's ID and the RDN come before the list;
    // from version 4 the parent is a specifier of 8 bytes, and the RDN becomes the first value of
    // the first request. For two photos that request counts 3, while later requests count only
    // their photos.
    if (version < 4) return bytes.u32(kEntryID).string(u"CN=Ann").align().u32(count);
    bytes.words({8, ESPEC_ENTRY_ID, kEntryID});
    return handle != kNone ? bytes.u32(count) : bytes.words({count + 1, 0, 1}).string(u"CN=Ann");
  }
};

TEST_F(Create, ThreeRequestsDeliverEveryValueOnce) {
  // Two values of 3001 bytes fit into 8192 and three do not, so five go out as 2, 2 and 1. The
  // flag 1 announces more, and the handles run from kNone to 7 and 8.
  const Photos photos{5, 3001};
  for (const uint32_t v : {2, 5}) {
    if (v == 5) setFlags(CTX_ESPEC_NAMES);
    EXPECT_EQ(
        run(create(photos),
            {{Verb::AddEntry, photos.asValues(head(v, 1, kNone, 2), 0, 2), kSmall, words({7})},
             {Verb::AddEntry, photos.asValues(head(v, 1, 7, 2), 2, 4), kSmall, words({8})},
             {Verb::AddEntry, photos.asValues(head(v, 0, 8, 1), 4, 5), kSmall}}),
        0);
  }
}

TEST_F(Create, FallsBackToAVersionThatTakesTheListWhole) {
  setFlags(CTX_ESPEC_NAMES);
  const Photos photos{3, 3001};
  std::vector<VerbExchange> exchanges;
  for (const uint32_t v : {5, 4, 2}) {
    exchanges.push_back(
        {Verb::AddEntry, photos.asValues(head(v, 1, kNone, 2), 0, 2), kSmall, {}, kOldServer});
  }
  // Without a handle version 0 cannot continue a list, so it takes all three values at once in a
  // buffer of twice the size. It is also the last resort: its refusal is the result of the call.
  exchanges.push_back({Verb::AddEntry, photos.asValues(head(0, 0, kNone, 3), 0, 3), 2 * kSmall});
  EXPECT_EQ(run(create(photos), exchanges), 0);

  exchanges.back().code = kOldServer;
  EXPECT_EQ(run(create(photos), exchanges), kOldServer);
}

TEST_F(Create, AFailureAfterAChunkIsFinalAndClosesTheIteration) {
  const Photos photos{3, 3001};
  VerbExchange first{Verb::AddEntry, photos.asValues(head(2, 1, kNone, 2), 0, 2), kSmall,
                     words({7})};
  EXPECT_EQ(run(create(photos),
                {first,
                 {Verb::AddEntry, photos.asValues(head(2, 0, 7, 1), 2, 3), kSmall, {}, kOldServer},
                 closing(7, Verb::AddEntry)}),
            kOldServer);
  // The third value fits into no request, which shows only after the first chunk has been
  // accepted. The call still has to close handle 7.
  EXPECT_EQ(run(create(Photos{std::vector<size_t>{3001, 3001, kLarge}}),
                {first, closing(7, Verb::AddEntry)}),
            ERR_INVALID_REQUEST);

  // One byte short of a handle: the call fails, and there is no handle to close.
  first.reply.pop_back();
  EXPECT_EQ(run(create(photos), {first}), ERR_REMOTE_FAILURE);
}

TEST_F(Create, SizesItsBufferByTheValues) {
  // Both number and size count: ten values of one byte already take the large buffer, and one of
  // 20000 bytes takes the next multiple of 8192, which is 24576.
  const uint32_t rows[][3] = {
      {0, 1, kSmall}, {9, 1, kSmall}, {10, 1, kLarge}, {1, 20000, 3 * kSmall}};
  for (const auto& [count, size, room] : rows) {
    const Photos photos{count, size};
    const Bytes request = photos.asValues(head(2, 0, kNone, count), 0, count);
    EXPECT_EQ(run(create(photos), {{Verb::AddEntry, request, room}}), 0);
  }
}

TEST_F(Create, AValueWithoutAnAttributeNamesTheEntry) {
  const ESpec name{.type = ESPEC_NAME, .named = {nullptr, kAnn}};
  DCVALUE value{.syntax = SYNTAX_NUMBER_1, .value = u"CN=Ann"};
  const auto call = [&] { return DDCCreateEntryEx(context, nullptr, 1, &value, CREATE_OPTION); };
  const auto request = [](uint32_t version, uint32_t parent) {
    return words({version, 0xC, kNone, 8, ESPEC_ENTRY_ID, parent, 1, 0, 1});
  };
  // Without CTX_ESPEC_NAMES the call is refused before anything is sent.
  EXPECT_EQ(run(call, {}), ERR_INVALID_PARAMETER);

  setFlags(CTX_ESPEC_NAMES | CTX_CHANGE_OPTION);
  const uint32_t flags = DDCContextFlags(context);
  // No RDN is passed beside the list, and the versions below 4 need one, so the fallback ends at
  // 4.
  EXPECT_EQ(
      run(call, {{Verb::AddEntry, request(5, kEntryID).string(u"CN=Ann"), kLarge, {}, kOldServer},
                 {Verb::AddEntry, request(4, kEntryID).string(u"CN=Ann"), kLarge, {}, kOldServer}}),
      kOldServer);

  ASSERT_EQ(DDCSetContextEntryID(context, VTX_NO_ID), 0);
  // With no entry in the context the value must name the new entry in full, here by a specifier.
  // The call must also leave the context's flags as they were.
  value.value = &name;
  EXPECT_EQ(run(call, {{Verb::AddEntry, request(5, kNone).raw(specifier(kAnn)), kLarge}}), 0);
  EXPECT_EQ(DDCContextFlags(context), flags);
  EXPECT_EQ(run(create({1, 1}), {}), ERR_INVALID_PARAMETER);
}

class Modify : public ChangesTest {
 protected:
  using ChangesTest::ChangesTest;

  auto modify(const Photos& photos) {
    return [this, &photos] { return DDCModifyEntry(context, photos.count(), photos.data()); };
  }

  static VerbExchange chunk(const Photos& photos, uint32_t handle, uint32_t from, uint32_t to,
                            Bytes reply = {}, int32_t code = 0) {
    // The flag 1 is set as long as photos remain after this chunk.
    const Bytes head = words({2, to < photos.count() ? 1U : 0U, handle, kEntryID, to - from});
    return {Verb::ModifyEntry, photos.asChanges(head, from, to), kSmall, std::move(reply), code};
  }
};

TEST_F(Modify, OnlySomeChangesCarryAValue) {
  setFlags(CTX_CHANGE_OPTION);
  const uint32_t room = 12;
  // Removing and clearing send only the type and the name, so the unknown syntax 99 of the first
  // change does no harm. The unknown type 77 is taken to carry a value.
  const DCVALUE changes[] = {
      {.type = CHANGE_REMOVE_ATTRIBUTE, .syntax = 99, .attribute = u"CN"},
      {.type = CHANGE_CLEAR_ATTRIBUTE, .attribute = u"OU"},
      {.type = 77, .syntax = SYNTAX_NUMBER_1, .attribute = u"Room", .value = &room}};
  Bytes request = words({2, 2, kNone, kEntryID, 3, 1}).string(u"CN").align().u32(6).string(u"OU");
  request.align().u32(77).string(u"Room").align().words({1, 4, 12});
  EXPECT_EQ(run([&] { return DDCModifyEntry(context, 3, changes); },
                {{Verb::ModifyEntry, request, kSmall}}),
            0);

  const DCVALUE unknownSyntax[] = {changes[2], {.type = CHANGE_ADD_VALUE, .syntax = 99}};
  // Here the change needs its value, so syntax 99 is an error. The valid change before it is not
  // sent either.
  EXPECT_EQ(run([&] { return DDCModifyEntry(context, 2, unknownSyntax); }, {}),
            ERR_INVALID_PARAMETER);
  EXPECT_EQ(run([&] { return DDCModifyEntry(context, 1, nullptr); }, {}), ERR_INVALID_PARAMETER);
}

TEST_F(Modify, ThreeRequestsDeliverEveryChangeOnce) {
  const Photos photos{5, 3001};
  EXPECT_EQ(run(modify(photos), {chunk(photos, kNone, 0, 2, words({7})),
                                 chunk(photos, 7, 2, 4, words({8})), chunk(photos, 8, 4, 5)}),
            0);
}

TEST_F(Modify, FallsBackOnlyBeforeAChunkIsAccepted) {
  const Photos photos{3, 3001};
  // Version 0 has no word for the handle, and all three changes travel in one request.
  const Bytes whole = photos.asChanges(words({0, 0, kEntryID, 3}), 0, 3);
  EXPECT_EQ(run(modify(photos), {chunk(photos, kNone, 0, 2, {}, kOldServer),
                                 {Verb::ModifyEntry, whole, 2 * kSmall}}),
            0);
  EXPECT_EQ(
      run(modify(photos), {chunk(photos, kNone, 0, 2, words({7})),
                           chunk(photos, 7, 2, 3, {}, kOldServer), closing(7, Verb::ModifyEntry)}),
      kOldServer);
}

TEST_F(Modify, SizesItsBufferByTheChanges) {
  // More than 20 changes or a long value call for a larger buffer. A value of 65536 bytes leaves
  // no room for the rest of the request, and the call fails without sending.
  const uint32_t rows[][3] = {{20, 1, kSmall}, {21, 1, 64512}, {1, 65000, kLarge}};
  for (const auto& [count, size, room] : rows) {
    const Photos photos{count, size};
    VerbExchange exchange = chunk(photos, kNone, 0, count);
    exchange.replyRoom = room;
    EXPECT_EQ(run(modify(photos), {exchange}), 0);
  }
  EXPECT_EQ(run(modify({1, kLarge}), {}), ERR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(run(modify({21, kLarge}), {}), ERR_INSUFFICIENT_BUFFER);
}

TEST_F(Modify, WaitsForTheTimeOnlyWhenTheHostAsks) {
  const Photos photos{1, 8};
  // Its reply lands on the request.
  const VerbExchange early = chunk(photos, kNone, 0, 1, pattern(40), ERR_TIME_NOT_SYNCHRONIZED);
  // A retry needs both a delay of at least 5 and a nonzero GetRetryModify(); each pair lacks one
  // of them. The delay of 5 stays set for the rest of the test.
  for (const auto& hooks : {std::pair{4, 1}, {5, 0}}) {
    std::tie(skulkDelay, retryModify) = hooks;
    EXPECT_EQ(run(modify(photos), {early}), ERR_TIME_NOT_SYNCHRONIZED);
  }

  retryModify = 1;
  const TraceCapture capture;
  EXPECT_EQ(run(modify(photos), {early, chunk(photos, kNone, 0, 1)}), 0);
  EXPECT_THAT(capture.text(),
              testing::HasSubstr("DCModifyEntry: Completed retrying. GetSkulkDelay()=5, "
                                 "GetRetryModify()=1, retryIter=1, err=succeeded"));
  // The first attempt and 20 retries make 21, after which the error goes to the caller.
  EXPECT_EQ(run(modify(photos), std::vector(21, early)), ERR_TIME_NOT_SYNCHRONIZED);
  retryModify = 0;
}

class ModifyOnOldServer : public Modify {
 protected:
  ModifyOnOldServer() : Modify({.build = 799}) {}
};

TEST_F(ModifyOnOldServer, RefusesToChangeTheClass) {
  const Photos photos{1, 8};
  EXPECT_EQ(run(modify(photos), {chunk(photos, kNone, 0, 1)}), 0);

  useUnicode(false);
  // The class is found under its name with an underscore and as the second change. The whole list
  // is checked first, so nothing is sent.
  const DCVALUE changes[] = {{.type = CHANGE_CLEAR_ATTRIBUTE, .attribute = "Title"},
                             {.type = CHANGE_CLEAR_ATTRIBUTE, .attribute = "object_class"}};
  EXPECT_EQ(run([&] { return DDCModifyEntry(context, 2, changes); }, {}),
            ERR_INCOMPATIBLE_DS_VERSION);
}

}  // namespace
}  // namespace vtx::test
