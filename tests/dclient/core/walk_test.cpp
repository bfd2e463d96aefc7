// Walks from server to server: through the sample tree, and among servers that misbehave.
#include "dclient/core/resolve/walk.h"

#include "comm/transport/address_buffer.h"
#include "dclient/core/resolve/address_sources.h"
#include "dclient/core/resolve/connection_tries.h"
#include "dclient/core/resolve/resolve.h"
#include "dsutil/names/espec.h"
#include "tests/support/directory/sample_fixture.h"
#include "vtx/entry_info.h"
#include "vtx/server_info.h"

namespace vtx::test {
namespace {

using namespace sample;

size_t resolves(const DirectoryServer& server) {
  return std::ranges::count(server.verbsServed(), Verb::ResolveName);
}

NCADDRESS recordOf(Bytes& address, uint32_t cost = 0) {
  return {TRANSPORT_TCP, 0, cost, size32(address), address.data()};
}

// What the hooks of a host give and hear.
struct Host {
  Bytes address;
  int32_t result = 0;
  int calls = 0;
  WALKPACK* pack = nullptr;
  uint32_t verifiedID = 0;
} host;

int32_t referralHook(uint32_t size, uint32_t* count, void* buffer) {
  ++host.calls;
  AddressBuffer addresses{byteSpan(buffer, size)};
  addresses.add({TRANSPORT_TCP, host.address}, 0);
  *count = addresses.count();
  return host.result;
}

class Walk : public SampleTreeTest {
 protected:
  void SetUp() override {
    SampleTreeTest::SetUp();
    host = {};
    DCSetGetLastReferralAddrs(nullptr);
  }

  void TearDown() override {
    DCSetRNCache(nullptr, nullptr);
    SampleTreeTest::TearDown();
  }

  testing::AssertionResult isAt(const DirectoryServer& server, const char16_t* name) const {
    Bytes address(6);
    TransportType type = 0;
    uint32_t length = 0;
    DDCGetConnectedAddress(context, &type, address.size(), &length, address.data());
    const uint32_t id = DDCContextEntryID(context);
    if (address == server.address() && id == server.idOf(name)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "at " << address << ", entry " << id;
  }

  // A library without open connections, and a context without one.
  void startUnconnected() {
    restart();
    useUnicode();
    DCSetGetLastReferralAddrs(nullptr);
  }

  int32_t resolveWith(const DCResolverConstraint& constraint, const ESpec& entry) const {
    return DDCResolveWithConstraint(context, &constraint, &entry);
  }

  // Servers answer every resolve with referrals of the depth that is next, to `target`.
  void referAlways(std::vector<uint32_t> depths,
                   std::function<DirectoryServer&(VerbCall&)> target) {
    directory.on(Verb::ResolveName, [=, next = size_t{0}](VerbCall& call) mutable {
      call.reply.words({4, depths[std::min(next++, depths.size() - 1)], 1})
          .raw(target(call).referral());
    });
  }

  DirectoryServer& alpha = directory.alpha;
  DirectoryServer& beta = directory.beta;
  DirectoryServer& gamma = directory.gamma;
};

TEST_F(Walk, FollowsReferralsDownAndUpTheTree) {
  directory.addPartition(kSales, {&beta});
  ASSERT_EQ(resolve(kEve), 0);
  EXPECT_TRUE(isAt(gamma, kEve));
  EXPECT_EQ(resolves(alpha) + resolves(beta) + resolves(gamma), 3U);

  ASSERT_EQ(resolve(kAdmin), 0);
  EXPECT_TRUE(isAt(alpha, kAdmin));

  useUnicode(false);
  ASSERT_EQ(DDCSetContextBaseDN(context, ".O=Sales.ACME.", TypelessDotDelims), 0);
  ASSERT_EQ(DDCResolveName(context, RESOLVE_READABLE, "bob"), 0);
  EXPECT_TRUE(isAt(beta, kBob));

  EXPECT_EQ(DDCResolveName(context, RESOLVE_READABLE, "a.b.East"), ERR_NO_SUCH_ENTRY);
  EXPECT_EQ(DDCContextEntryID(context), 2U);
}

TEST_F(Walk, GoesRoundAServerThatIsDown) {
  for (auto [down, up] : {std::pair{&beta, &gamma}, std::pair{&gamma, &beta}}) {
    down->stop();
    ASSERT_EQ(connect(context, alpha), 0);
    ASSERT_EQ(resolve(kAnn), 0);
    EXPECT_TRUE(isAt(*up, kAnn));
    down->start();
  }
  beta.stop();
  gamma.stop();
  EXPECT_EQ(resolve(kAnn), ERR_ALL_REFERRALS_FAILED);
}

TEST_F(Walk, ReturnsToAServerThatHasRestarted) {
  ASSERT_EQ(resolve(kAdmin), 0);
  alpha.stop();
  alpha.start();
  ASSERT_EQ(resolve(kAdmin), 0);
  EXPECT_TRUE(isAt(alpha, kAdmin));
}

TEST_F(Walk, GoesOnOnlyAfterAnErrorOfOneServer) {
  for (const auto& [code, asked] : {std::pair{ERR_DS_LOCKED, 2U}, std::pair{ERR_NO_ACCESS, 1U}}) {
    directory.on(Verb::ResolveName, [this, code = code](VerbCall& call) {
      if (&call.server != &alpha) throw Refusal{code};
      call.reply.words({4, 1, 2}).raw(beta.referral()).align().raw(gamma.referral());
    });
    const size_t before = resolves(beta) + resolves(gamma);
    ASSERT_EQ(connect(context, alpha), 0);
    EXPECT_EQ(resolve(kAnn), asked == 2 ? ERR_ALL_REFERRALS_FAILED : code);
    EXPECT_EQ(resolves(beta) + resolves(gamma) - before, asked);
  }
}

TEST_F(Walk, FollowsAliasesButNotForEver) {
  ASSERT_EQ(resolve(kBoss), 0);
  EXPECT_TRUE(isAt(alpha, kBoss));
  ASSERT_EQ(resolve(kBoss, RESOLVE_MASTER | RESOLVE_FOLLOW_ALIASES), 0);
  EXPECT_TRUE(isAt(beta, kAnn));

  // It leads back to the first server, and the count is of the name that it stands for.
  directory.addAlias(u"\\ACME\\O=Sales\\CN=Home", kTree);
  ASSERT_EQ(connect(context, alpha), 0);
  EXPECT_EQ(resolve(u"\\ACME\\O=Sales\\CN=Home\\CN=None", RESOLVE_FOLLOW_ALIASES),
            ERR_NO_SUCH_ENTRY);
  EXPECT_EQ(DDCContextEntryID(context), 1U);

  directory.addAlias(u"\\ACME\\CN=Tick", u"\\ACME\\CN=Tock");
  directory.addAlias(u"\\ACME\\CN=Tock", u"\\ACME\\CN=Tick");
  const size_t before = resolves(alpha);
  EXPECT_EQ(resolve(u"\\ACME\\CN=Tick", RESOLVE_FOLLOW_ALIASES), ERR_SYSTEM_FAILURE);
  EXPECT_EQ(resolves(alpha) - before, 259U);
}

TEST_F(Walk, IgnoresReferralsThatGetNoNearer) {
  const auto next = [this](VerbCall& call) -> DirectoryServer& {
    return &call.server == &alpha ? beta : &call.server == &beta ? gamma : alpha;
  };
  const struct {
    std::vector<uint32_t> depths;
    size_t requests;
  } cases[] = {
      {{129}, 1}, {{5, 5}, 2}, {{5, 4, 3}, 3}, {{0xFFFFFFFE}, 2}, {{0xFFFFFFFF}, 3},
  };
  setFlags(CTX_STAY_ON_SERVER);
  for (const auto& [depths, requests] : cases) {
    referAlways(depths, next);
    const size_t before = resolves(alpha) + resolves(beta) + resolves(gamma);
    ASSERT_EQ(connect(context, alpha), 0);
    EXPECT_EQ(resolve(kAnn), ERR_ALL_REFERRALS_FAILED);
    EXPECT_EQ(resolves(alpha) + resolves(beta) + resolves(gamma) - before, requests) << depths[0];
  }
}

TEST_F(Walk, AsksTheSourcesOnlyWhereItMay) {
  const struct {
    uint32_t contextFlags;
    uint32_t depth;
    int hookCalls;
  } cases[] = {
      {0, 1, 1},
      {CTX_STAY_ON_SERVER, 1, 0},
      {CTX_STAY_ON_SERVER | CTX_ALL_ADDRESS_SOURCES, 1, 1},
      {0, 0xFFFFFFFF, 0},
      {CTX_ALL_ADDRESS_SOURCES, 0xFFFFFFFE, 1},
  };
  DCSetGetLastReferralAddrs(referralHook);
  for (const auto& [contextFlags, depth, hookCalls] : cases) {
    host = {.address = alpha.address()};
    referAlways({depth}, [](VerbCall& call) -> DirectoryServer& { return call.server; });
    setFlags(contextFlags);
    EXPECT_EQ(resolve(kAnn), ERR_ALL_REFERRALS_FAILED);
    EXPECT_EQ(host.calls, hookCalls) << contextFlags << ' ' << depth;
    setFlags(0, contextFlags);
  }
}

TEST_F(Walk, StartsFromOpenConnectionsThenTheHookThenDiscovery) {
  host.address = gamma.address();
  DCSetGetLastReferralAddrs(referralHook);
  context = newContext();
  ASSERT_EQ(resolve(kAdmin), 0);
  EXPECT_EQ(host.calls, 0);

  startUnconnected();
  DCSetGetLastReferralAddrs(referralHook);
  ASSERT_EQ(resolve(kEve), 0);
  EXPECT_EQ(resolves(alpha), 1U);

  startUnconnected();
  DCSetGetLastReferralAddrs(referralHook);
  host.result = ERR_NO_REFERRALS;
  ASSERT_EQ(resolve(kAdmin), 0);
  EXPECT_TRUE(isAt(alpha, kAdmin));
  EXPECT_EQ(resolves(gamma), 1U);

  // An entry ID tells discovery nothing.
  startUnconnected();
  EXPECT_EQ(resolveWith({CONSTRAINT_PLAIN, RESOLVE_READABLE}, especOfEntryID(1)), ERR_NO_REFERRALS);
}

TEST_F(Walk, FindsATreeThroughTheHostsFile) {
  config.writeConfigFile("hosts.vtx", "ACME. 127.0.0.1:" + std::to_string(gamma.port()) + "\n");
  alpha.stop();
  startUnconnected();
  ASSERT_EQ(resolve(kEve), 0);
  EXPECT_TRUE(isAt(gamma, kEve));
}

TEST_F(Walk, StartsFromAHintOrElseAsUsual) {
  const ESpec named = especOfName(kEve);
  const ESpec hinted{
      .type = ESPEC_REFERRAL,
      .referred = {reinterpret_cast<const Referral*>(beta.referral().data()), &named}};
  startUnconnected();
  ASSERT_EQ(resolveWith({CONSTRAINT_PLAIN, RESOLVE_READABLE}, hinted), 0);
  EXPECT_TRUE(isAt(gamma, kEve));
  EXPECT_EQ(resolves(alpha), 0U);

  beta.stop();
  startUnconnected();
  ASSERT_EQ(resolveWith({CONSTRAINT_PLAIN, RESOLVE_READABLE}, hinted), 0);
  EXPECT_TRUE(isAt(gamma, kEve));
}

TEST_F(Walk, MovesToAReplicaOfTheRightTypeAndVersion) {
  ASSERT_EQ(connect(context, gamma), 0);
  ASSERT_EQ(resolve(kAnn, RESOLVE_MASTER), 0);
  EXPECT_TRUE(isAt(beta, kAnn));

  DirectoryServer& newer = directory.addServer(u"\\ACME\\CN=Delta", {.verbs = {.build = 50000}});
  directory.addPartition(kSales, {&beta, &gamma, &newer});
  const uint32_t old[] = {40000};
  const std::pair<DCResolverConstraint, const DirectoryServer*> cases[] = {
      {{.minimumVersion = 40000}, &beta},
      {{.minimumVersion = 40001}, &newer},
      {{.refusedCount = 1, .refusedVersions = old}, &newer},
      {{.minimumVersion = 60000, .acceptedCount = 1, .acceptedVersions = old}, &beta},
      {{.minimumVersion = 60000}, nullptr},
  };
  for (const auto& [constraint, server] : cases) {
    ASSERT_EQ(connect(context, beta), 0);
    EXPECT_EQ(resolveWith(constraint, especOfName(kAnn)),
              server != nullptr ? 0 : ERR_WRONG_DS_VERSION);
    EXPECT_TRUE(server == nullptr || isAt(*server, kAnn));
  }

  beta.stop();
  ASSERT_EQ(connect(context, gamma), 0);
  EXPECT_EQ(resolve(kAnn, RESOLVE_MASTER), ERR_ALL_REFERRALS_FAILED);
}

TEST_F(Walk, TrustsTheIDFromAServerThatWalksOnlyIfThatNamesItselfFirst) {
  setFlags(CTX_RESOLVE_AT_SERVER);
  ASSERT_EQ(resolve(kAdmin), 0);
  EXPECT_TRUE(isAt(alpha, kAdmin));

  directory.on(Verb::ResolveName, [this](VerbCall& call) {
    if (&call.server == &alpha) {
      call.reply.words({6, 0, 99, 2}).raw(beta.referral()).align().raw(alpha.referral());
    } else {
      call.reply.words({1, call.server.idOf(kAnn)});
    }
  });
  ASSERT_EQ(resolve(kAnn), 0);
  EXPECT_TRUE(isAt(beta, kAnn));
}

TEST_F(Walk, FindsARenamedEntryByItsTunedName) {
  ASSERT_EQ(resolve(kEve), 0);
  setFlags(CTX_TUNED_NAMES);
  std::array<void*, 512> record{};
  ASSERT_EQ(DDCGetEntryInfo(context, ENTRY_DN, sizeof record, record.data()), 0);
  directory.move(directory.at(kSales), directory.root(), u"O=Trade");

  ASSERT_EQ(connect(context, alpha), 0);
  ASSERT_EQ(DDCResolveName(context, RESOLVE_READABLE, record[0]), 0);
  EXPECT_TRUE(isAt(gamma, u"\\ACME\\O=Trade\\OU=East\\CN=Eve"));
}

TEST_F(Walk, TriesEachAffordableAddressOnce) {
  const DCResolverConstraint constraint{};
  const ESpec entry = especOfName(kAnn);
  Owned<WALKPACK> pack;
  ASSERT_EQ(DCInitWalkPack(context, &constraint, &entry, 0, OutPointer{pack}), 0);
  const auto attempt = [&](const DirectoryServer& server, uint32_t cost) {
    Bytes address = server.address();
    const NCADDRESS record = recordOf(address, cost);
    return TryConnection(pack.get(), &record);
  };
  EXPECT_EQ(attempt(alpha, 0), ERR_INVALID_TRANSPORT);
  EXPECT_EQ(attempt(beta, 5'000'000), ERR_INVALID_TRANSPORT);
  EXPECT_EQ(attempt(beta, 4'999'999), 0);
  EXPECT_EQ(attempt(gamma, 0), 0);
  EXPECT_EQ(attempt(beta, 0), ERR_INVALID_TRANSPORT);
}

TEST_F(Walk, EndsAtOnceWhenItMayNotGoRemote) {
  DCSetGetLastReferralAddrs(referralHook);
  setFlags(CTX_HOST_DISCONNECTS);
  EXPECT_EQ(resolve(kAnn), ERR_CANNOT_GO_REMOTE);
  EXPECT_EQ(host.calls, 0);
}

TEST_F(Walk, ConsultsAHostsCache) {
  DCSetRNCache(
      [](ContextHandle, const DCResolverConstraint*, const ESpec*, WALKPACK* pack, uint32_t* id) {
        ++host.calls;
        NCADDRESS hint = recordOf(host.address);
        PrimeThePump(1, &hint, pack);
        EXPECT_EQ(pack->progress, host.calls == 1 ? PROGRESS_AT_HINT : 0U);
        host.pack = pack;
        *id = 77;
        return -1;
      },
      [](ContextHandle, uint32_t id, uint32_t) { host.verifiedID = id; });
  host.address = gamma.address();
  ASSERT_EQ(resolve(kEve), 0);
  EXPECT_EQ(resolves(alpha), 0U);
  EXPECT_EQ(host.verifiedID, 0U);

  EXPECT_EQ(resolveWith({CONSTRAINT_PLAIN, RESOLVE_READABLE}, especOfName(kEve)), 0);
  DDCSetContextFlagSet(context, CTX_SET_EXTENDED, CTXE_NO_RESOLVE_CACHE, 0);
  EXPECT_EQ(resolve(kEve), 0);
  DDCSetContextFlagSet(context, CTX_SET_EXTENDED, 0, CTXE_NO_RESOLVE_CACHE);
  EXPECT_EQ(host.calls, 1);

  directory.on(Verb::ResolveName, [](VerbCall& call) {
    host.pack->progress = PROGRESS_AT_HINT | PROGRESS_TRIED_ADDRESS;
    call.reply.words({6, 0, 1, 0});
  });
  ASSERT_EQ(resolve(kEve), 0);
  EXPECT_EQ(host.verifiedID, 77U);
}

TEST_F(Walk, SurvivesEachFailingAllocation) {
  for (size_t successes = 0;; ++successes) {
    ASSERT_EQ(connect(context, gamma), 0);
    const FailingAllocation failure{successes};
    const int32_t result = resolve(kBoss, RESOLVE_MASTER | RESOLVE_FOLLOW_ALIASES);
    EXPECT_TRUE(result == 0 ? isAt(beta, kAnn) : testing::AssertionResult{failure.happened()});
    if (!failure.happened()) break;
  }
}

}  // namespace
}  // namespace vtx::test
