/*
 * Checks how DDCMultiObjectTransaction gathers operations in a buffer and sends them when no more
 * fit or a commit arrives. The first request carries the handle kNone, and the following ones
 * repeat the handle the server gave. The fixture's helpers write the expected records for `run` to
 * compare. An error or a discard drops what is pending and closes a handle the server gave, which
 * a further commit starting afresh confirms.
 */
#include "dclient/ops/changes/transaction.h"

#include "tests/dclient/ops/changes_fixture.h"

namespace vtx::test {
namespace {

constexpr Verb kVerb = Verb::MultiObjectTransaction;
constexpr uint32_t kRoom = 65436;

class Transactions : public ChangesTest {
 protected:
  auto operation(uint32_t code, const void* record = nullptr) {
    return [=, this] { return DDCMultiObjectTransaction(context, 0, code, record, wantedInfo); };
  }

  static Bytes accepted(uint32_t handle) { return words({0, handle, 0}); }
  // Each record is aligned and preceded by its length. An empty reply with code 0 also counts as
  // success and leaves the handle as it was.
  static VerbExchange sending(uint32_t handle, const std::vector<Bytes>& records, Bytes reply = {},
                              int32_t code = 0) {
    Bytes request = words({1, 0, handle}).u32(records.size());
    for (const Bytes& record : records) request.align().counted(record);
    return {kVerb, request, kRoom, std::move(reply), code};
  }

  // The records of `photos`, by their range.
  Bytes modifying(uint32_t from, uint32_t to) const {
    // The lowest bit says that more values of this operation follow; the last part has just the
    // caller's flags, 0x10.
    const uint32_t flags = to < photos.count() ? 0x11 : 0x10;
    return photos.asChanges(words({9, 4, flags, kNone}).raw(specifier(kAnn)).align().u32(to - from),
                            from, to);
  }
  Bytes adding(uint32_t from, uint32_t to) const {
    Bytes head = words({7, 5, to < photos.count() ? 0x21U : 0x20U, kNone, 8, 6, kNone});
    // The first part names the entry and counts the name with the values: adding(0, 2) has a count
    // of 3, adding(2, 4) a count of 2. Either branch extends `head` in place.
    from == 0 ? head.words({to + 1, 0, 1}).raw(specifier(kAnn)) : head.u32(to - from);
    return photos.asValues(head, from, to);
  }

  // Leaves a transaction pending that the server knows as 7.
  void begin() {
    ASSERT_EQ(run(operation(MOT_MODIFY, &modify), {sending(kNone, {modifying(0, 2)}, accepted(7)),
                                                   sending(7, {modifying(2, 4)}, accepted(7))}),
              0);
  }
  void expectNonePending() { EXPECT_EQ(run(operation(MOT_COMMIT), {sending(kNone, {commit})}), 0); }
  auto verdict() const { return std::tuple{info.status, info.operation, info.verb, info.version}; }

  // At 30001 bytes each, two values fit into a request of 65436 bytes and three do not.
  const Photos photos{5, 30001};
  const DCMOTModifyEntry modify{0x10, u"CN=Ann", photos.count(), photos.data()};
  const DCMOTAddEntry add{0x20, u"CN=Ann", photos.count(), photos.data()};
  const DCMOTRemoveEntry remove{0x40, u"CN=Ann"};
  const Bytes removing = words({8, 1, 0x40}).raw(specifier(kAnn));
  const Bytes commit = words({126});
  // Starts with ones, so that a field the call leaves unwritten is noticed.
  DCMOTErrorInfo info{1, 1, 1, 1};
  DCMOTErrorInfo* wantedInfo = &info;
};

TEST_F(Transactions, SmallOperationsWaitForTheCommit) {
  setFlags(CTX_CHANGE_OPTION);
  const uint32_t flags = DDCContextFlags(context);
  const DCVALUE clear{.type = CHANGE_CLEAR_ATTRIBUTE, .attribute = u"OU"};
  const DCMOTRenameEntry rename{0x80, u"CN=Ann", u"CN=Anna"};
  const DCMOTModifyEntry change{0, u"CN=Ann", 1, &clear};
  const DCMOTAddEntry bare{0, u"CN=Ann", 0, nullptr};
  EXPECT_EQ(run(operation(MOT_ADD, &bare), {}), 0);
  EXPECT_EQ(run(operation(MOT_MODIFY, &change), {}), 0);
  EXPECT_EQ(run(operation(MOT_RENAME, &rename), {}), 0);
  EXPECT_EQ(run(operation(MOT_REMOVE, &remove), {}), 0);
  EXPECT_EQ(DDCContextFlags(context), flags);

  // The operations share one request, in call order. The context option shows as 4 in the add
  // record and 2 in the modify record, whose own flags are 0. The add has a count of 1, for the
  // name alone.
  const std::vector<Bytes> records = {
      words({7, 5, 4, kNone, 8, 6, kNone, 1, 0, 1}).raw(specifier(kAnn)),
      words({9, 4, 2, kNone}).raw(specifier(kAnn)).align().words({1, 6}).string(u"OU"),
      words({10, 1, 0x80}).raw(specifier(kAnn)).align().string(u"CN=Anna"), removing, commit};
  EXPECT_EQ(run(operation(MOT_COMMIT), {sending(kNone, records, accepted(3))}), 0);
  EXPECT_EQ(verdict(), std::tuple(0, kNone, kNone, kNone));
  expectNonePending();
}

TEST_F(Transactions, LongOperationsDeliverEveryValueOnce) {
  // A new handle in a reply, 8 after 7, is used from the next request on. The fifth value waits
  // and then shares a request with the first value of the next operation.
  EXPECT_EQ(run(operation(MOT_ADD, &add), {sending(kNone, {adding(0, 2)}, accepted(7)),
                                           sending(7, {adding(2, 4)}, accepted(8))}),
            0);
  EXPECT_EQ(run(operation(MOT_MODIFY, &modify), {sending(8, {adding(4, 5), modifying(0, 1)}),
                                                 sending(8, {modifying(1, 3)}, accepted(9))}),
            0);
  // Not one value fits any more, so the name waits with them.
  EXPECT_EQ(run(operation(MOT_ADD, &add), {sending(9, {modifying(3, 5)}),
                                           sending(9, {adding(0, 2)}), sending(9, {adding(2, 4)})}),
            0);
  EXPECT_EQ(run(operation(MOT_COMMIT), {sending(9, {adding(4, 5), commit}, accepted(9))}), 0);
}

TEST_F(Transactions, ARecordThatDoesNotFitOpensTheNextRequest) {
  // What a request with one value needs besides the bytes of that value. The filler thus ends four
  // bytes below the limit, too little even for the commit record and its length.
  const size_t overhead = sending(kNone, {modifying(0, 1)}).request.size() - 30001;
  const Photos filler{1, kRoom - overhead - 4};
  const DCMOTModifyEntry fill{0, u"CN=Ann", 1, filler.data()};
  const Bytes filling =
      filler.asChanges(words({9, 4, 0, kNone}).raw(specifier(kAnn)).align().u32(1), 0, 1);

  EXPECT_EQ(run(operation(MOT_MODIFY, &fill), {}), 0);
  EXPECT_EQ(run(operation(MOT_REMOVE, &remove), {sending(kNone, {filling}, accepted(7))}), 0);
  EXPECT_EQ(run(operation(MOT_MODIFY, &fill), {sending(7, {removing})}), 0);
  EXPECT_EQ(run(operation(MOT_COMMIT), {sending(7, {filling}), sending(7, {commit})}), 0);
}

TEST_F(Transactions, ARefusalEndsTheTransaction) {
  // The client closes the handle 7 it learns from the refusal and sends no further values. With
  // marker 0, the verb 9 and version 4 lead back to MOT_MODIFY; with marker 1 these fields become
  // kNone.
  const auto refusedWith = [&](uint32_t marker) {
    const Bytes reply = words({marker, 7}).u32(ERR_NO_ACCESS).words({9, 4});
    const int32_t result = run(operation(MOT_MODIFY, &modify),
                               {sending(kNone, {modifying(0, 2)}, reply), closing(7, kVerb)});
    return std::pair{result, verdict()};
  };
  EXPECT_EQ(refusedWith(0), std::pair(0, std::tuple(+ERR_NO_ACCESS, uint32_t{MOT_MODIFY}, 9U, 4U)));
  EXPECT_EQ(refusedWith(1), std::pair(0, std::tuple(+ERR_NO_ACCESS, kNone, kNone, kNone)));
  // With `info`, this error is reported there and the call returns 0; without it, the error is the
  // result.
  wantedInfo = nullptr;
  EXPECT_EQ(refusedWith(0).first, ERR_NO_ACCESS);

  begin();
  EXPECT_EQ(run(operation(MOT_COMMIT),
                {sending(7, {modifying(4, 5), commit}, words({1, 7}).u32(ERR_NO_ACCESS)),
                 closing(7, kVerb)}),
            ERR_NO_ACCESS);
  expectNonePending();
}

TEST_F(Transactions, ErrorsAndDiscardsCloseItOnTheServer) {
  const Photos huge{1, kRoom};
  const DCMOTAddEntry tooLarge{0, u"CN=Ann", 1, huge.data()};
  const std::vector<Bytes> last = {modifying(4, 5), commit};
  // Even an unknown code or a null record ends the transaction, and these errors are returned
  // although `info` is given. The oversized value fails only after the pending part was sent.
  const struct {
    std::function<int32_t()> call;
    std::vector<VerbExchange> exchanges;
    int32_t result;
  } rows[] = {
      {operation(MOT_DISCARD_1), {}, 0},
      {operation(MOT_DISCARD_2), {}, 0},
      {operation(7), {}, ERR_NOT_IMPLEMENTED},
      {operation(MOT_RENAME), {}, ERR_INVALID_PARAMETER},
      {operation(MOT_ADD, &tooLarge), {sending(7, {modifying(4, 5)})}, ERR_INSUFFICIENT_BUFFER},
      {operation(MOT_COMMIT), {sending(7, last, {}, ERR_NO_ACCESS)}, ERR_NO_ACCESS},
      {operation(MOT_COMMIT), {sending(7, last, words({0}))}, ERR_INVALID_REQUEST},
  };
  for (auto row : rows) {
    begin();
    row.exchanges.push_back(closing(7, kVerb));
    EXPECT_EQ(run(row.call, row.exchanges), row.result);
    expectNonePending();
  }

  // Nothing was sent yet, so there is no handle and the discard needs no close.
  EXPECT_EQ(run(operation(MOT_REMOVE, &remove), {}), 0);
  EXPECT_EQ(run(operation(MOT_DISCARD_1), {}), 0);
  expectNonePending();
}

TEST_F(Transactions, AHostCanSendThePendingBuffer) {
  ASSERT_EQ(run(operation(MOT_REMOVE, &remove), {}), 0);
  uint32_t handle = 0;
  void* state = nullptr;
  ASSERT_EQ(DDCGetContextIterationInfo(context, 126, &handle, &state), 0);
  auto* buffer = static_cast<MOTBUFFER*>(state);
  const auto send = [&] { return DCPutMOT(context, &buffer, &info); };
  EXPECT_EQ(run(send, {sending(kNone, {removing}, accepted(7))}), 0);
  // The buffer is empty by now but still has the handle 7. The failure closes that handle and sets
  // the caller's pointer to null.
  EXPECT_EQ(run(send, {sending(7, {}, {}, ERR_NO_ACCESS), closing(7, kVerb)}), ERR_NO_ACCESS);
  EXPECT_EQ(buffer, nullptr);
}

TEST_F(Transactions, TheQueryListsWhatTheServerTakes) {
  uint32_t count = 0;
  std::vector<DCMOTOperationInfo> results(4);
  const auto query = [&](const Bytes& reply) {
    return run([&] { return DDCMultiObjectTransactionQuery(context, 4, &count, results.data()); },
               {{kVerb, words({0, 0, 1}), kRoom, reply}});
  };
  // The reply lists pairs of verb and version. 7 and 5 open an add record and so give MOT_ADD; 7
  // and 4 match no operation and give kNone. The first two results do not come from the reply.
  ASSERT_EQ(query(words({0, 2, 7, 5, 7, 4})), 0);
  EXPECT_EQ(Bytes(results.data(), count * sizeof results[0]),
            words({1, 0, 0, 1, 2, 0, 0, 1, MOT_ADD, 7, 5, 1, kNone, 7, 4, 0}));

  // Three pairs of 8 bytes and the two fixed results make five, one more than fits, and the count
  // still reports them.
  EXPECT_EQ(query(words({0, 3}).fill(24)), ERR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(count, 5U);
  EXPECT_EQ(query(words({1, 0})), ERR_INVALID_RESPONSE);
  EXPECT_EQ(query(words({0, kNone})), ERR_INVALID_REQUEST);
}

}  // namespace
}  // namespace vtx::test
