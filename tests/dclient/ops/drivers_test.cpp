#include "dclient/ops/drivers/drivers.h"

#include "dclient/ops/drivers/filter_blob.h"
#include "tests/support/library_fixtures.h"
#include "vtx/vtx.h"

namespace vtx::test {
namespace {

using Drivers = ConnectedTest;

constexpr Verb kSet = Verb::VRSetOperation;
constexpr Verb kGet = Verb::VRGetOperation;
constexpr const void* kFilter[] = {"User", "CN", "Surname", nullptr, nullptr};

Bytes blobOf(const Bytes& classes) { return Bytes{}.u32(0).u32(classes.size() + 8).raw(classes); }

Bytes userBlob() {
  return blobOf(
      Bytes{}.u32(1).string(u"User").align().u32(2).string(u"CN").align().string(u"Surname"));
}

Bytes opened(uint32_t size) { return Bytes{}.words({7, size, 0}); }

TEST_F(Drivers, SendTheirRequests) {
  setFlags(0, CTX_TYPED_NAMES);
  constexpr uint32_t kForm = 0x3;
  DCDriverState driver{5, {"Mail"}};
  server.reply();
  ASSERT_EQ(DDCSetIntegrationDriverSet(context, "Mail"), 0);
  EXPECT_EQ(server.lastVerb().data.slice(0, 12), Bytes{}.words({2, 0, kForm}));
  const Bytes dn = server.lastVerb().data.slice(12);
  EXPECT_NE(Parser{dn}.string().find(u"Mail"), std::u16string::npos);

  char set[VTX_LOCAL_DN_SIZE] = "";
  const void* const empty[] = {nullptr};
  expectCalls({
      {"clear set",
       [&] { return DDCSetIntegrationDriverSet(context, nullptr); },
       kSet,
       Bytes{}.words({2, 1, kForm}),
       0,
       {}},
      {"get set", [&] { return DDCGetIntegrationDriverSet(context, set); }, kGet,
       Bytes{}.words({2, 0, kForm}), 538, dn},
      {"set state",
       [&] { return DDCSetIntegrationDriverState(context, &driver); },
       kSet,
       Bytes{}.words({1, 0, kForm, 5}).raw(dn),
       0,
       {}},
      {"get state", [&] { return DDCGetIntegrationDriverState(context, &driver); }, kGet,
       Bytes{}.words({1, 0, kForm}).raw(dn), 538, Bytes{}.u32(9)},
      {"short state", [&] { return DDCGetIntegrationDriverState(context, &driver); }, kGet,
       Bytes{}.words({1, 0, kForm}).raw(dn), 538, Bytes(2), ERR_INVALID_REQUEST},
      {"resync",
       [&] { return DDCReSyncDriver(context, 0, "Mail"); },
       kGet,
       Bytes{}.words({3, 0, kForm}).raw(dn),
       0,
       {}},
      {"timestamp",
       [&] { return DDCUpdateDriverTimestamp(context, 11, 12); },
       kSet,
       Bytes{}.words({4, 0, 11, 12}),
       0,
       {}},
      {"migrate",
       [&] { return DCMigrateApplication(context, 0, "Mail", 3, "abc"); },
       kSet,
       Bytes{}.words({7, 0, kForm}).raw(dn).align().u32(3).chars("abc"),
       0,
       {}},
      {"filter",
       [&] { return DDCSetReplicationFilter(context, 0, 0, kFilter); },
       kSet,
       userBlob(),
       4096,
       {}},
      {"empty filter",
       [&] { return DDCSetReplicationFilter(context, 0, 0, empty); },
       kSet,
       Bytes{}.words({0, 12, 0}),
       4096,
       {}},
      {"clear filter",
       [&] { return DDCSetReplicationFilter(context, 1, 0, nullptr); },
       kSet,
       Bytes{}.u32(8),
       128,
       {}},
  });
  EXPECT_STREQ(set, "Mail");
  EXPECT_EQ(driver.state, 9U);
}

TEST_F(Drivers, RefuseUnknownVersions) {
  uint32_t size = 0;
  EXPECT_EQ(DDCSetReplicationFilter(context, 2, 0, kFilter), ERR_INVALID_API_VERSION);
  EXPECT_EQ(DDCGetReplicationFilter(context, 1, &size, nullptr), ERR_INVALID_API_VERSION);
  EXPECT_EQ(DDCReSyncDriver(context, 1, "Mail"), ERR_INVALID_API_VERSION);
  EXPECT_EQ(DCMigrateApplication(context, 1, "Mail", 0, nullptr), ERR_INVALID_API_VERSION);
}

TEST_F(Drivers, ReportASizeThatIsEnoughForALargeFilter) {
  for (const bool unicode : {false, true}) {
    useUnicode(unicode);
    std::vector<const void*> filter;
    for (int i = 0; i < 500; ++i) filter.insert(filter.end(), {str(u"C"), str(u"A"), nullptr});
    filter.push_back(nullptr);
    server.reply();
    ASSERT_EQ(DDCSetReplicationFilter(context, 0, 0, filter.data()), 0);
    const Bytes reply = server.lastVerb().data.slice(4);
    server.otherwise([=](WrqConnection&, const VerbRequest&) { return VerbReply{reply}; });

    for (uint32_t size : {0U, static_cast<uint32_t>(reply.size()) + 5}) {
      Bytes buffer(size);
      if (const int32_t error = DDCGetReplicationFilter(context, 0, &size, buffer.data())) {
        ASSERT_EQ(error, ERR_INSUFFICIENT_BUFFER);
        buffer = Bytes(size);
        ASSERT_EQ(DDCGetReplicationFilter(context, 0, &size, buffer.data()), 0);
      }
      const auto* names = reinterpret_cast<const void* const*>(buffer.data());
      for (size_t i = 0; i < filter.size(); ++i) ASSERT_EQ(text(names[i]), text(filter[i]));
    }
  }
}

TEST_F(Drivers, WithstandHostileFilterReplies) {
  Bytes buffer(512);
  uint32_t size = 512;
  for (const Bytes& classes : {Bytes{}, Bytes{}.u32(UINT32_MAX), userBlob().slice(8, 30),
                               Bytes{}.u32(1).string(std::u16string(33, u'x')).align().u32(0)}) {
    server.reply(blobOf(classes).slice(4));
    EXPECT_EQ(DDCGetReplicationFilter(context, 0, &size, buffer.data()), ERR_INVALID_REQUEST);
  }
  server.otherwise(
      [](WrqConnection&, const VerbRequest&) { return refusal(ERR_INSUFFICIENT_BUFFER); });
  EXPECT_EQ(DDCGetReplicationFilter(context, 0, &size, buffer.data()), ERR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(server.lastVerb().replyRoom, 1024U * 1024);
  EXPECT_EQ(size, 512U);
}

TEST_F(Drivers, AddTheFilterStreamBeforeWritingIt) {
  server.clear();
  server.refuse(ERR_NO_SUCH_VALUE);
  for (const Bytes& reply : {Bytes{}, opened(0), Bytes{}, Bytes{}}) server.reply(reply);
  ASSERT_EQ(DDCSetIntegrationDriverFilter(context, 0, kFilter), 0);
  ASSERT_EQ(server.verbNumbers(),
            (std::vector{Verb::OpenStream, Verb::ModifyEntry, Verb::OpenStream, Verb::WriteStream,
                         Verb::CloseStream}));
  EXPECT_EQ(server.verbs()[2].data,
            Bytes{}.words({1, 2, kEntryID}).string(u"Valtrix-DriverFilter"));
  EXPECT_EQ(server.verbs()[3].data.slice(24), userBlob());
}

TEST_F(Drivers, ReadTheFilterStream) {
  useUnicode();
  const Bytes blob = userBlob();
  const auto read = [&](uint32_t& size, void* buffer) {
    for (const Bytes& reply : {opened(blob.size()), Bytes{}.counted(blob), Bytes{}}) {
      server.reply(reply);
    }
    return DDCGetIntegrationDriverFilter(context, &size, buffer);
  };
  uint32_t size = 0;
  ASSERT_EQ(read(size, nullptr), ERR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(size, blob.size() + 128);
  EXPECT_EQ(server.lastVerb().verb, Verb::CloseStream);

  std::vector<const void*> names(size / sizeof(void*) + 1);
  ASSERT_EQ(read(size, names.data()), 0);
  std::u16string all;
  for (size_t i = 0; i < 5; ++i) all += text(names[i]) + u' ';
  EXPECT_EQ(all, u"User CN Surname (null) (null) ");
}

TEST_F(Drivers, CloseTheFilterStreamAfterAFailure) {
  uint32_t size = 0;
  const auto expectClosed = [&](uint32_t streamSize, int32_t error, const auto& call) {
    server.clear();
    server.reply(opened(streamSize));
    server.otherwise([](WrqConnection&, const VerbRequest&) { return refusal(ERR_NO_ACCESS); });
    EXPECT_EQ(call(), error);
    EXPECT_EQ(server.lastVerb().verb, Verb::CloseStream);
  };
  const auto read = [&] { return DDCGetIntegrationDriverFilter(context, &size, nullptr); };
  expectClosed(12, ERR_NO_ACCESS, read);
  expectClosed(0, ERR_INVALID_REQUEST, read);
  expectClosed(UINT32_MAX, ERR_INSUFFICIENT_BUFFER, read);
  expectClosed(0, ERR_NO_ACCESS,
               [&] { return DDCSetIntegrationDriverFilter(context, 0, kFilter); });
}

TEST_F(Drivers, BuildersWorkOnTheCallersBlocks) {
  uint8_t* start = nullptr;
  uint8_t* end = nullptr;
  EXPECT_EQ(VRBuildFilterBuffer(context, 16, &end, &start, kFilter), ERR_INSUFFICIENT_BUFFER);
  DMFree(start);
  ASSERT_EQ(VRBuildFilterBuffer(context, 256, &end, &start, kFilter), 0);
  const Bytes blob(start, static_cast<size_t>(end - start));
  DMFree(start);
  ASSERT_EQ(blob, userBlob());

  uint32_t size = 0;
  const char* names[32] = {};
  const auto decode = [&](uint32_t length) {
    return VRBuildFilterReplyBuffer(context, blob.data(), &blob[8], static_cast<void*>(names),
                                    length, blob.size(), &size);
  };
  ASSERT_EQ(decode(8), ERR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(size, blob.size() + 3 * sizeof(void*));
  ASSERT_EQ(decode(size), 0);
  EXPECT_STREQ(names[2], "Surname");
}

}  // namespace
}  // namespace vtx::test
