/*
 * Calls client functions that get by with few requests, and compares the bytes sent, the results
 * and the outputs with values written out by hand. The helpers of ShortRequests build the expected
 * bytes. Tables of cases go to expectCalls, while `run` takes one call and the exchanges it should
 * cause, so an empty list stands for nothing sent. Equivalences extends the fixture with a result
 * buffer of exact size, and Trees lists names from a configuration file it writes first.
 */
#include "dclient/ops/changes/one_attribute.h"
#include "dclient/ops/entries/attribute_values.h"
#include "dclient/ops/entries/queries.h"
#include "dclient/ops/entries/rights.h"
#include "dclient/ops/servers/trees.h"
#include "tests/dclient/ops/changes_fixture.h"
#include "tests/support/trace_capture.h"

namespace vtx::test {
namespace {

class ShortRequests : public ChangesTest {
 protected:
  static constexpr char16_t kName[] = u"Link";  // of an attribute; padding follows it
  static constexpr TIMESTAMP kStamp{0x11, 2, 3};

  // Calls `function` on the context.
  template <class Function, class... Arguments>
  std::function<int32_t()> call(Function function, Arguments... arguments) {
    // The arguments are copied, but a pointer among them still refers to the caller's object,
    // which must outlive each call of the result. The context is read only when the function runs.
    return [=, this] { return function(context, arguments...); };
  }

  static Bytes change(uint32_t type, std::u16string_view attribute = kName) {
    return words({0, 0, kEntryID, 1, type}).string(attribute).align();
  }
  // Two changes to the same attribute: type 6 carries the name alone, type 5 the name and the
  // values, whose count and bytes the caller appends.
  static Bytes replacement() {
    return words({0, 0, kEntryID, 2, 6}).string(kName).align().u32(5).string(kName).align();
  }
  static Bytes comparison(Bytes head) {
    return head.words({kEntryID, 1}).string(kName).align().u32(1);
  }
  static Bytes reading(Bytes head) { return head.words({kEntryID, 1, 0, 1}).string(kName); }
  static VerbExchange read(uint32_t room, Bytes reply, int32_t code = 0) {
    return {Verb::Read, reading(words({0, kNone})), room, std::move(reply), code};
  }
  // The reply to a Read up to its value count; the caller appends the values. A handle of kNone
  // marks the last page, another number means that more can be fetched with it.
  static Bytes page(uint32_t handle, uint32_t syntax, uint32_t count) {
    return words({handle, 1, 1, syntax}).string(kName).align().u32(count);
  }

  const Bytes tcp = words({TRANSPORT_TCP}).counted(hex("020c 7f000001"));
  const Bytes udp = words({TRANSPORT_UDP}).counted(hex("020d 7f000002"));
  // Each address takes 14 bytes: type, length and six bytes of address. Padding aligns the second
  // one, which gives 4 + 14 + 2 + 14 = 34 bytes. `addressValues` has a length before each address
  // instead of one count before both.
  const Bytes addresses = words({2}).raw(tcp).align().raw(udp);
  const Bytes addressValues = Bytes{}.counted(tcp).align().counted(udp);
  // Points into `addresses`, so it must be declared after it.
  const Referral* referral = reinterpret_cast<const Referral*>(addresses.data());
  uint32_t first = 0;
  uint32_t second = 0;
};

TEST_F(ShortRequests, ChangesToAnEntry) {
  const Bytes link = words({1, 0, kEntryID, 4, 5, 6}).raw(addresses);
  // The 6 comes last in the call but goes ahead of the addresses. In the table, removing an entry
  // and removing its subtree share a verb and differ in the first word, 0 or 2. The 7 given to
  // rename and mutate goes out as 1, and the escaped dot as a plain one. The stamp {0x11, 2, 3}
  // becomes 0x11 and 0x30002, with the 3 in the upper half; the number 9 is sent only without a
  // stamp.
  expectCalls({
      {"remove", call(DDCRemoveEntry), Verb::RemoveEntry, words({0, kEntryID})},
      {"subtree", call(DDCRemoveSubtree), Verb::RemoveEntry, words({2, kEntryID})},
      {"rename", call(DDCModifyRDN, u"CN=A\\.B", 7U), Verb::ModifyRDN,
       words({0, kEntryID, 1}).string(u"CN=A.B")},
      {"mutate", call(DDCMutateEntry, 7U, u"User"), Verb::MutateEntry,
       words({0, 1, kEntryID}).string(u"User")},
      {"resend", call(DDCResendEntry), Verb::ResendEntry, words({0, 0, kEntryID})},
      {"merge by stamp", call(DDCMergeEntries, &kStamp, 9U), Verb::MergeEntries,
       words({1, 0, kEntryID, 0x11, 0x30002})},
      {"merge by number", call(DDCMergeEntries, nullptr, 9U), Verb::MergeEntries,
       words({0, 0, kEntryID, 9})},
      {"link",
       call(DDCSetReplicaPointer, 4U, 5U, referral, 6U),
       Verb::LinkReplica,
       link,
       0,
       {},
       ERR_FATAL,
       ERR_INSUFFICIENT_BUFFER},
  });
  setFlags(CTX_ENTRY_OPTION);
  expectCalls({{"option", call(DDCResendEntry), Verb::ResendEntry, words({0, 2, kEntryID})}});
}

TEST_F(ShortRequests, ChangesToAnAttribute) {
  const std::u16string longest(VTX_MAX_SCHEMA_NAME_LENGTH, u'x');
  expectCalls({
      {"remove", call(DDCRemoveAttribute, longest.c_str()), Verb::ModifyEntry, change(1, longest)},
      {"add member", call(DCAddMember, kName, u"CN=Ann"), Verb::ModifyEntry,
       change(2).u32(1).string(kAnn)},
      {"delete member", call(DCDeleteMember, kName, u"CN=Ann"), Verb::ModifyEntry,
       change(3).u32(1).string(kAnn)},
      {"version", call(DCModifyWRQServerVersion, kName, u"9.1"), Verb::ModifyEntry,
       change(5).u32(1).string(u"9.1")},
      {"addresses", call(DCSetNetworkAddresses, kName, referral), Verb::ModifyEntry,
       replacement().u32(2).raw(addressValues)},
  });
}

TEST_F(ShortRequests, QuestionsGiveTheirAnswersAndRefuseShortOnes) {
  const void* const dns[] = {u"CN=Ann", u"CN=Bo", nullptr};
  const Bytes rights = words({kEntryID}).string(kAnn).align().string(kName);
  const Bytes moreRights =
      words({2}).raw(rights).u32(2).align().string(kAnn).align().string(u"\\TREE\\CN=Bo");
  // Each row adds the expected answer and the result for a reply that is one byte short. The
  // compare row shows that the reply byte 9 is reported as 1, not passed on as it is.
  const std::tuple<CallCase, uint32_t, int32_t> rows[] = {
      {{"compare",
        call(DDCCompareAttribute, kName, +SYNTAX_BYTES_2, 2U, "ab", &first),
        Verb::Compare,
        comparison(words({0})).u32(2).chars("ab"),
        220,
        {9}},
       1,
       ERR_INVALID_REQUEST},
      {{"member",
        call(DCIsMember, kName, u"CN=Ann", &first),
        Verb::Compare,
        comparison(words({0})).string(kAnn),
        600,
        {0}},
       0,
       ERR_INVALID_REQUEST},
      {{"count", call(DDCGetPartitionEntryCount, &first), Verb::PartitionEntryCount,
        words({0, 0, kEntryID}), 12, words({42})},
       42,
       ERR_INVALID_REQUEST},
      {{"rights", call(DDCGetEffectivePrivileges, u"CN=Ann", kName, &first),
        Verb::GetEffectiveRights, words({0}).raw(rights), 600, words({6})},
       6,
       ERR_REMOTE_FAILURE},
      {{"more rights", call(DCEffectivePrivileges, u"CN=Ann", kName, dns, &first, &second),
        Verb::GetEffectiveRights, moreRights, 12 + 32 + 16 + 4 + 2 * 36, words({6, 7})},
       6,
       ERR_REMOTE_FAILURE},
  };
  for (auto [row, answer, shortReply] : rows) {
    first = kNone;
    expectCalls({row});
    EXPECT_EQ(first, answer) << row.name;
    if (row.reply.size() == 8) {
      EXPECT_EQ(second, 7U);
    }
    row.reply.pop_back();
    row.result = shortReply;
    expectCalls({row});
  }
  expectCalls({{"operator",
                call(DDCCheckConsoleOperator, u"CN=Ann"),
                Verb::CheckConsoleOperator,
                words({0, 0}).string(kAnn),
                3118,
                {},
                ERR_NO_ACCESS,
                ERR_NO_ACCESS}});
}

TEST_F(ShortRequests, NamesThatDoNotFitAreNotSent) {
  const std::u16string name(300, u'x');
  EXPECT_EQ(run(call(DDCMutateEntry, 0U, name.c_str()), {}), ERR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(run(call(DDCGetEffectivePrivileges, u"CN=Ann", name.c_str(), &first), {}),
            ERR_INVALID_REQUEST);
}

TEST_F(ShortRequests, CompareFallsBackWithoutItsFlags) {
  const Bytes value = Bytes{}.u32(2).chars("ab");
  // The flags need version 1, whose head is one word longer. After ERR_INVALID_API_VERSION the
  // call repeats with version 0 and without the 0x40, and returns 0 although the flags were
  // dropped.
  EXPECT_EQ(run(call(DDCCompareAttributeEx, kName, +SYNTAX_BYTES_2, 2U, "ab", 0x40U, &first),
                {{Verb::Compare,
                  comparison(words({1, 0x40})).raw(value),
                  224,
                  {},
                  ERR_INVALID_API_VERSION},
                 {Verb::Compare, comparison(words({0})).raw(value), 220, {1}}}),
            0);
  EXPECT_EQ(first, 1U);
}

TEST_F(ShortRequests, TheSuggestionOfATreeNameIsTracedEvenWhenRefused) {
  const TraceCapture capture;
  expectCalls({{"suggest",
                call(DCSuggestNewTreeName, referral, referral),
                Verb::ChangeTreeName,
                words({2, 2}).raw(addresses),
                0,
                {},
                ERR_NO_ACCESS,
                ERR_NO_ACCESS}});
  EXPECT_THAT(capture.text(), testing::ContainsRegex("Suggesting to 2 of 2, \\[.*127.0.0.2"));
}

TEST_F(ShortRequests, ValuesAreReadAPageAtATime) {
  Bytes buffer(106);
  uint32_t handle = 5;
  uint32_t left = 0;
  const uint8_t* position = nullptr;
  const uint8_t* end = nullptr;
  const auto old = [&](uint32_t size) {
    return call(DCReadValues, &handle, kName, size, buffer.data(), &first, &second, &left,
                &position);
  };
  const auto stamped = [&](uint32_t size) {
    return call(DC2ReadValues, &handle, &kStamp, 0x20U, kName, size, buffer.data(), &first, &second,
                &position, &end);
  };

  ASSERT_EQ(run(old(94), {{Verb::Read, reading(words({0, 5})), 94, page(6, 8, 1).words({4, 9})}}),
            0);
  EXPECT_EQ(std::tuple(handle, first, second), std::tuple(6U, 8U, 1U));
  EXPECT_EQ(Bytes(position, left), words({4, 9}));

  // Sends the handle 6 that the previous reply left. Version 2 adds the flags before it and the
  // stamp after the aligned name: three words, or 12 bytes, just as much as the smallest accepted
  // size grows, from 94 to 106.
  const Bytes request = reading(words({2, 0x20, 6})).align().words({0x11, 0x30002});
  ASSERT_EQ(run(stamped(106), {{Verb::Read, request, 106, page(kNone, 21, 2).words({0, 0})}}), 0);
  EXPECT_EQ(std::tuple(handle, first, second), std::tuple(kNone, 21U, 2U));
  EXPECT_EQ(Bytes(position, end), words({0, 0}));

  // `handle` is kNone since the last page, as `read` expects. A good page has 1 as its second and
  // third words; a 0 in either place fails.
  EXPECT_EQ(run(old(94), {read(94, words({kNone, 1, 0}))}), ERR_REMOTE_FAILURE);
  EXPECT_EQ(run(old(94), {read(94, words({kNone, 0, 1}))}), ERR_REMOTE_FAILURE);
  EXPECT_EQ(run(old(93), {}), ERR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(run(stamped(105), {}), ERR_INSUFFICIENT_BUFFER);
}

TEST_F(ShortRequests, TheServerStateIsSentOnlyWhenItDiffers) {
  // The setter reads first. An equal value, 2 in four bytes, ends the call after that read; a
  // different value or a missing attribute is followed by the replacement.
  const auto set = call(DCSetWRQServerState, kName, 2U);
  const VerbExchange sent{Verb::ModifyEntry, replacement().words({1, 4, 2})};
  EXPECT_EQ(run(set, {read(94, page(kNone, 8, 1).words({4, 2}))}), 0);
  EXPECT_EQ(run(set, {read(94, page(kNone, 8, 1).words({4, 1})), sent}), 0);
  EXPECT_EQ(run(set, {read(94, {}, ERR_NO_SUCH_ATTRIBUTE), sent}), 0);
  EXPECT_EQ(run(call(DCGetWRQServerState, kName, &first),
                {read(94, page(3, 8, 1).words({4, 2})), closing(3, Verb::Read)}),
            ERR_SYSTEM_FAILURE);
}

TEST_F(ShortRequests, AddressesAreReadInOnePageOfAtMostAMebibyte) {
  Referral* found = nullptr;
  const auto get = call(DCGetNetAddresses, kName, &found);
  // The room grows by 4096 after a refusal and also after a page that is not the last. Such a
  // partial page is dropped and its handle 3 closed; only the page with kNone gives the result.
  ASSERT_EQ(
      run(get, {read(4096, {}, ERR_INSUFFICIENT_BUFFER), read(8192, page(3, 12, 1).counted(tcp)),
                closing(3, Verb::Read), read(12288, page(kNone, 12, 2).raw(addressValues))}),
      0);
  const PersistentReferral owner{found};
  EXPECT_EQ(Bytes(found, SizeOfReferral(found)), addresses);

  // In order: a syntax other than 12, a third header word of 2, a length of 15 for 14 bytes, a
  // value of 8 bytes that ends before its address, and a count far beyond the reply.
  const std::pair<Bytes, int32_t> rows[] = {
      {page(kNone, 9, 2).raw(addressValues), ERR_INVALID_RESPONSE},
      {words({kNone, 1, 2}), ERR_INVALID_RESPONSE},
      {page(kNone, 12, 1).u32(15).raw(tcp), ERR_REMOTE_FAILURE},
      {page(kNone, 12, 1).u32(8).raw(tcp), ERR_INVALID_REQUEST},
      {page(kNone, 12, kNone).raw(addressValues), ERR_INVALID_REQUEST},
  };
  for (const auto& [reply, result] : rows) {
    EXPECT_EQ(run(get, {read(4096, reply)}), result) << reply;
    // The first row still finds the earlier result here, so a failing call has to reset the
    // pointer.
    EXPECT_EQ(found, nullptr);
  }

  server.otherwise([](auto&, auto&) { return refusal(ERR_INSUFFICIENT_BUFFER); });
  EXPECT_EQ(get(), ERR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(server.lastVerb().replyRoom, 1U << 20);
}

class Equivalences : public ShortRequests {
 protected:
  // Into a buffer with exactly `room` bytes behind the list.
  int32_t get(uint32_t kind, size_t room, const Bytes& items, uint32_t count = 2) {
    // Thanks to the 0xEE fill, a count of zero found later must have been written by the call.
    // Replacing the buffer invalidates the `list` of an earlier call.
    buffer_ = Bytes(sizeof(SEVList) + room, uint8_t{0xEE});
    list = reinterpret_cast<SEVList*>(buffer_.data());
    return run(call(DDCGetSEVList, kind, u"CN=Ann", static_cast<uint32_t>(buffer_.size()), list),
               {{Verb::ReadSEVList, words({0, kind, kNone}).string(kAnn), 526,
                 words({1, 2, 3, count}).raw(items)}});
  }

  SEVList* list = nullptr;

 private:
  Bytes buffer_;
};

TEST_F(Equivalences, EachKindFitsItsExactRoomAndNoLess) {
  const auto expectExact = [&](uint32_t kind, size_t room, const Bytes& items, int32_t tooSmall) {
    // With entry IDs of four bytes, 0x40000001 of them take 0x100000004 bytes, which would wrap to
    // 4 in 32 bits and seem to fit.
    EXPECT_EQ(get(kind, room, items, 0x40000001), tooSmall);
    EXPECT_EQ(get(kind, room, items.slice(0, items.size() - 1)), ERR_INVALID_REQUEST);
    EXPECT_EQ(get(kind, room - 1, items), tooSmall);
    EXPECT_EQ(list->count, 0U);
    ASSERT_EQ(get(kind, room, items), 0);
    ASSERT_EQ(list->count, 2U);
  };
  expectExact(SEV_ENTRY_IDS, 8, words({5, 6}), ERR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(list->entryIDs[1], 6U);

  expectExact(SEV_GUIDS, 2 * sizeof(void*) + 32, pattern(32), ERR_INSUFFICIENT_MEMORY);
  EXPECT_EQ(Bytes(list->guids[1], 16), pattern(32).slice(16));

  // Room is counted for the names as returned, without the leading tree: CN=Bo takes 12 bytes with
  // its terminator, CN=Ann 14.
  expectExact(SEV_DNS, 2 * sizeof(void*) + 12 + 14, Bytes{}.string(u"\\TREE\\CN=Bo").string(kAnn),
              ERR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(text(list->dns[0]) + u" " + text(list->dns[1]), u"CN=Bo CN=Ann");

  EXPECT_EQ(get(3, 8, words({5, 6})), ERR_INVALID_PARAMETER);
  EXPECT_EQ(run(call(DDCGetSEVList, +SEV_DNS, u"CN=Ann", 7U, list), {}), ERR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(run(call(DDCGetSEVList, +SEV_DNS, u"CN=Ann", 0U, list), {}), ERR_INVALID_PARAMETER);
}

TEST_F(ShortRequests, TheDNOfAConnectionLeavesTheCurrentEntry) {
  int32_t own = 0;
  ASSERT_EQ(DDCGetContextRemoteInfo(context, &own, nullptr), 0);
  std::vector<char16_t> dn(VTX_TUNED_NAME_SIZE / 2);

  for (const auto& [asked, sent] : {std::pair<int32_t, int32_t>{77, 77}, {-1, own}}) {
    useUnicode(asked == 77);
    server.clear();
    // The call takes two steps: the raw request turns the connection into the entry ID 0x1234,
    // then the verb asks for the name of that ID. The context's own entry must not change on the
    // way.
    server.replyRaw(kWrqStationServices, Bytes{}.be32(0x1234));
    server.reply(Bytes{}.string(kAnn));
    ASSERT_EQ(DDCGetConnectionDN(context, asked, dn.data()), 0);
    EXPECT_EQ(text(dn.data()), u"CN=Ann");
    EXPECT_EQ(server.rawRequests(kWrqStationServices).at(0).slice(3), Bytes{}.u32(sent));
    EXPECT_EQ(server.lastVerb().data.slice(8), words({ENTRY_DN, 0x1234}));
    EXPECT_EQ(DDCContextEntryID(context), kEntryID);
  }
}

class Trees : public LibraryTest {
 protected:
  Trees() {
    config.writeConfigFile("hosts.vtx",
                           "OAK. 127.0.0.1\nOLEANDER. 127.0.0.1\nOLM. 127.0.0.1\n"
                           "FIR. 127.0.0.1\n");
  }
};

TEST_F(Trees, NamesThatDoNotFitAreCountedAndPassedOver) {
  for (const bool unicode : {false, true}) {
    useUnicode(unicode);
    const size_t unit = unicode ? 2 : 1;
    // Room for two names of three letters with their terminators. OLEANDER does not fit after OAK,
    // yet the listing goes on to OLM.
    Bytes buffer(2 * (sizeof(void*) + 4 * unit));
    uint32_t needed = 0;
    uint32_t count = 0;
    ASSERT_EQ(DDCListDirectoriesToBuffer(context, str(u"O*"), buffer.size(), &needed, &count,
                                         buffer.data()),
              0);
    // Counts the name left out as well: 4 + 9 + 4 = 17 characters with terminators.
    EXPECT_EQ(needed, 3 * sizeof(void*) + 17 * unit);
    ASSERT_EQ(count, 2U);
    const auto* names = reinterpret_cast<const void* const*>(buffer.data());
    EXPECT_EQ(text(names[0]) + text(names[1]), u"OAKOLM");

    uint32_t neededAgain = 0;
    EXPECT_EQ(DDCListDirectoriesToBuffer(context, str(u"O*"), 0, &neededAgain, &count, nullptr), 0);
    EXPECT_EQ(std::pair(neededAgain, count), std::pair(needed, 0U));
  }
}

TEST_F(Trees, ACallbackStopsTheListing) {
  int calls = 0;
  const auto stop = [](ContextHandle, const void*, void* user) {
    return ++*static_cast<int*>(user) == 2 ? 7 : 0;
  };
  EXPECT_EQ(DDCListDirectoriesToCB(context, str(u"*"), stop, &calls), 7);
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace vtx::test
