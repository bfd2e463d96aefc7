// What a resolve sends, and what it makes of each reply, against a scripted server.
#include <set>

#include <gmock/gmock.h>

#include "comm/connection/costs.h"
#include "comm/discovery/dns_clock.h"
#include "comm/statistics/resolve_times.h"
#include "dclient/core/context/connection.h"
#include "dclient/core/resolve/address_list.h"
#include "dclient/core/resolve/resolve.h"
#include "dclient/core/resolve/walk_pack.h"
#include "dsutil/names/espec.h"
#include "tests/dsutil/names/tuned_bytes.h"
#include "tests/support/library_fixtures.h"

namespace vtx::test {
namespace {

constexpr char16_t kName[] = u"\\TREE\\O=Sales\\CN=Ann";
constexpr uint32_t kFoundID = 0x1234;
constexpr uint32_t kWalkRoom = 4096;
constexpr uint32_t kIDRoom = 2048;

const Bytes kTransports = Bytes{}.words({3, TRANSPORT_TCP, TRANSPORT_TCP6, TRANSPORT_DNS});
const Bytes kFound = Bytes{}.words({6, 0, kFoundID, 0});
const Bytes kLocal = Bytes{}.words({1, kFoundID});
const std::vector<StampedRDN> kStamped{{u"TREE", 1}, {u"O=Sales", 2}, {u"CN=Ann", 3}};
const Bytes kTuned = tunedName(TUNED_FULL, kStamped);

Bytes byName(uint32_t flags, const Bytes& name = Bytes{}.text(kName)) {
  return Bytes{}.words({1, flags, 0}).counted(name).align().raw(kTransports).raw(kTransports);
}

Bytes bySpecifier(uint32_t version, uint32_t flags, const Bytes& specifier,
                  const Bytes& versions = Bytes(12), const Bytes& walkers = kTransports) {
  return Bytes{}
      .words({version, flags})
      .raw(versions)
      .words({6, 0, 0, 4, 0})
      .counted(specifier)
      .align()
      .raw(walkers)
      .raw(kTransports);
}

const Bytes kNameSpecifier = Bytes{}.words({ESPEC_NAME, 0}).string(kName);
const Bytes kTunedSpecifier = Bytes{}.words({ESPEC_TUNED, 3, 1, 0, 2, 0, 3, 0, 0}).string(kName);

Bytes firstRDNs(size_t count) {
  return tunedName(TUNED_PARTIAL, {kStamped.begin() + 1, kStamped.begin() + 1 + count});
}

VerbExchange exchange(Bytes request, Bytes reply, uint32_t room = kWalkRoom) {
  return {Verb::ResolveName, std::move(request), room, std::move(reply)};
}

VerbExchange refused(Bytes request, int32_t code = ERR_INVALID_API_VERSION,
                     uint32_t room = kWalkRoom) {
  return {Verb::ResolveName, std::move(request), room, {}, code};
}

class ResolveRequest : public ConnectedTest {
 protected:
  void SetUp() override {
    ConnectedTest::SetUp();
    setFlags(CTX_UNICODE | CTX_STAY_ON_SERVER);
  }

  std::function<int32_t()> resolving(uint32_t flags, const void* name = kName) const {
    return [=, this] { return DDCResolveName(context, flags, name); };
  }
  std::function<int32_t()> askingID(uint32_t flags, const void* name = kName) const {
    return [=, this] { return DDCNameToID(context, flags, name); };
  }
  std::function<int32_t()> resolving(DCResolverConstraint constraint,
                                     ESpec entry = especOfName(kName)) const {
    return [=, this] { return DDCResolveNameWithConstraint(context, &constraint, &entry); };
  }
  uint32_t entryID() const { return DDCContextEntryID(context); }
};

TEST_F(ResolveRequest, SendsANameInVersion1WithTheFlagsThatTheContextAllows) {
  const struct {
    uint32_t contextFlag;
    uint32_t given;
    uint32_t sent;
  } cases[] = {
      {0, 0x42, 0x4042},    {0, 0x22, 0x4002},    {CTX_SERVER_WALKS, 0x2, 0x4022},
      {0, 0x30000, 0x4004}, {0, 0x20000, 0x4002}, {CTX_KEEP_RESOLVE_FLAGS, 0x10000, 0x14000},
  };
  for (const auto& [contextFlag, given, sent] : cases) {
    setFlags(contextFlag);
    DDCSetContextEntryID(context, kEntryID);
    EXPECT_EQ(run(resolving(given), {exchange(byName(sent), kFound)}), 0);
    EXPECT_EQ(entryID(), kFoundID);
    setFlags(0, contextFlag);
  }

  const ESpec commas = especOfName(u",CN=Ann,O=Sales,TREE,", LDAPDelims);
  EXPECT_EQ(run(resolving({CONSTRAINT_PLAIN, 2}, commas), {exchange(byName(0x4002), kFound)}), 0);
}

TEST_F(ResolveRequest, SendsAConstraintInTheOldestVersionThatHoldsIt) {
  const uint32_t accepted[] = {40000, 7};
  const uint32_t refusedVersions[] = {9};
  const TransportType walkers[] = {TRANSPORT_UDP};
  const DCResolverConstraint versions{CONSTRAINT_TRANSPORTS, 2, 50000,  2, accepted, 1,
                                      refusedVersions,       1, walkers};
  const Bytes request =
      bySpecifier(2, 0x4002, kNameSpecifier, Bytes{}.words({50000, 2, 40000, 7, 1, 9}),
                  Bytes{}.words({1, TRANSPORT_UDP}));
  EXPECT_EQ(run(resolving(versions), {exchange(request, kFound)}), 0);

  const void* lists[] = {u"User", u"CN", u"Room", nullptr, u"OU", nullptr, nullptr};
  const DCResolverConstraint classes{.type = CONSTRAINT_CLASSES, .flags = 2, .classes = lists};
  Bytes withClasses = bySpecifier(3, 0x4002, kNameSpecifier).u32(2);
  withClasses.string(u"User").align().u32(2).string(u"CN").align().string(u"Room").align();
  withClasses.string(u"OU").align().u32(0);
  const uint32_t room = kWalkRoom + 10 + 6 + 10 + 6 + 4 * 12;
  EXPECT_EQ(run(resolving(classes),
                {refused(withClasses, ERR_INVALID_API_VERSION, room),
                 refused(bySpecifier(2, 0x4002, kNameSpecifier), ERR_INVALID_API_VERSION, room),
                 exchange(byName(0x4002), kFound, room)}),
            0);

  const Bytes byID = bySpecifier(2, 0x4002, Bytes{}.words({ESPEC_ENTRY_ID, 77}));
  EXPECT_EQ(run(resolving({CONSTRAINT_PLAIN, 2}, especOfEntryID(77)), {refused(byID)}),
            ERR_INVALID_API_VERSION);
}

TEST_F(ResolveRequest, PassesAHintOnWhenItAsksForAnIDAlone) {
  const Bytes hint = Bytes{}.words({1, TRANSPORT_IP, 4, 0x0100007F});
  const ESpec named = especOfName(kName);
  const ESpec hinted{.type = ESPEC_REFERRAL,
                     .referred = {reinterpret_cast<const Referral*>(hint.data()), &named}};
  const Bytes specifier = Bytes{}.u32(ESPEC_REFERRAL).raw(hint).counted(kNameSpecifier);
  EXPECT_EQ(run(resolving({CONSTRAINT_PLAIN, 1}, hinted),
                {exchange(bySpecifier(2, 1, specifier), kLocal, kIDRoom)}),
            0);
}

TEST_F(ResolveRequest, RefusesWhatCannotBeResolvedWithoutSending) {
  const Bytes elsewhere = tunedName(TUNED_FULL, {{u"OTHER"}, {u"O=Sales"}});
  const ESpec named = especOfName(kName);
  const DCVersionConstraint idOnly{RESOLVE_ENTRY_ID};
  const std::pair<std::function<int32_t()>, int32_t> cases[] = {
      {resolving(2, nullptr), ERR_INVALID_PARAMETER},
      {resolving(RESOLVE_NO_WALK_OPTION), ERR_INVALID_PARAMETER},
      {askingID(0), ERR_INVALID_PARAMETER},
      {askingID(RESOLVE_ENTRY_ID | RESOLVE_READABLE), ERR_INVALID_PARAMETER},
      {askingID(RESOLVE_ENTRY_ID, elsewhere.data()), ERR_DIFFERENT_TREE},
      {resolving({4, 2}), ERR_INVALID_API_VERSION},
      {resolving({CONSTRAINT_PLAIN, 2}, {.type = ESPEC_GUID}), ERR_NOT_IMPLEMENTED},
      {resolving({CONSTRAINT_PLAIN, 2}, {.type = ESPEC_REFERRAL}), ERR_INVALID_PARAMETER},
      {[&] {
         return DDCGetAddressesOfEntry(context, &idOnly, &named, 0, nullptr, nullptr, nullptr,
                                       nullptr);
       },
       ERR_INVALID_REQUEST},
      {[&] {
         const DCResolverConstraint plain{CONSTRAINT_PLAIN, 2};
         return DDCResolveWithConstraint(VTX_NO_HANDLE, &plain, &named);
       },
       ERR_INVALID_CONTEXT},
  };
  for (const auto& [call, result] : cases) EXPECT_EQ(run(call, {}), result);
}

TEST_F(ResolveRequest, RefreshesATunedNameForAnOlderServer) {
  const VerbExchange tooNew = refused(bySpecifier(2, 0x4002, kTunedSpecifier));
  const VerbExchange noLeaf = refused(byName(1, firstRDNs(2)), ERR_NO_SUCH_ENTRY);
  const VerbExchange parent = exchange(byName(1, firstRDNs(1)), Bytes{}.words({1, 55}));
  const Bytes renamed = tunedName(TUNED_PARTIAL, {{u"O=Trade", 2}});
  const auto fetch = [](uint32_t state, const Bytes& name) {
    return VerbExchange{Verb::ReadObjectInfo, Bytes{}.words({2, 0x18, 0x2400, 55}), kWalkRoom,
                        Bytes{}.u32(state).counted(name)};
  };
  const auto call = resolving(2, kTuned.data());

  const VerbExchange underNewName =
      exchange(byName(0x4002, Bytes{}.text(u"\\TREE\\O=Trade\\CN=Ann")), kFound);
  for (const uint32_t state : {3, 6})
    EXPECT_EQ(run(call, {tooNew, noLeaf, parent, fetch(state, renamed), underNewName}), 0);
  EXPECT_EQ(
      run(call, {tooNew, noLeaf, parent, fetch(5, renamed), exchange(byName(0x4002), kFound)}), 0);

  EXPECT_EQ(run(call, {tooNew, noLeaf, parent, fetch(3, renamed.slice(0, 20))}),
            ERR_REMOTE_FAILURE);
  EXPECT_EQ(run(call, {tooNew, noLeaf, parent, fetch(3, Bytes(3108))}), ERR_REMOTE_FAILURE);
  EXPECT_EQ(run(call, {tooNew, noLeaf, refused(parent.request, ERR_NO_SUCH_ENTRY)}),
            ERR_ALL_REFERRALS_FAILED);

  EXPECT_EQ(
      run(askingID(0x10, kTuned.data()), {exchange(byName(0x10, firstRDNs(2)), kLocal, kIDRoom)}),
      0);
}

TEST_F(ResolveRequest, MakesSenseOfEachLastReply) {
  const auto walk = resolving(2);
  const auto dotted = resolving({CONSTRAINT_PLAIN, 2}, especOfName(u".CN=Ann.O=Sales.TREE."));
  const auto versioned = resolving({CONSTRAINT_PLAIN, 2, 1});
  const auto notLocal = askingID(RESOLVE_ENTRY_ID | RESOLVE_NOT_LOCAL);
  const auto words = [](std::initializer_list<uint32_t> values) { return Bytes{}.words(values); };
  constexpr int32_t kMissing = ERR_NO_SUCH_ENTRY;
  const struct {
    const char* name;
    std::function<int32_t()> call;
    VerbReply reply;
    int32_t result;
    uint32_t entryID = kEntryID;
  } cases[] = {
      {"only the tree exists", walk, {words({0, 1}), kMissing}, kMissing, 2},
      {"nothing exists", walk, {words({0, VTX_NO_ID}), kMissing}, kMissing, 3},
      {"offset within an RDN", walk, {words({0, 2}), kMissing}, kMissing},
      {"offset without the leading dot", dotted, {words({0, 7}), kMissing}, kMissing, 1},
      {"a count from version 2", versioned, {words({0, 7}), kMissing}, kMissing, 7},
      {"alias not followed", walk, {Bytes{}.u32(3).string(kName)}, kMissing},
      {"missing without a reply", walk, {{}, kMissing}, ERR_REMOTE_FAILURE},
      {"missing but found", walk, {kFound, kMissing}, ERR_REMOTE_FAILURE},
      {"no replicas", walk, {words({6, 0, VTX_NO_ID, 0})}, ERR_NO_REFERRALS},
      {"short", walk, {words({6, 0, kFoundID})}, ERR_REMOTE_FAILURE},
      {"no replica list", walk, {words({1, 0, kFoundID, 0})}, ERR_REMOTE_FAILURE},
      {"unknown type", walk, {words({5, 0})}, ERR_REMOTE_FAILURE},
      {"empty", walk, {}, ERR_SYSTEM_FAILURE},
      {"no referrals", walk, {words({4, 1, 0})}, ERR_ALL_REFERRALS_FAILED},
      {"referrals left out", walk, {words({4, 1, 1})}, ERR_REMOTE_FAILURE},
      {"referrals cut short", walk, {words({4, 1, 2, 1, 9, 6})}, ERR_REMOTE_FAILURE},
      {"endless referrals", walk, {words({4, 1, 0xFFFFFFFF, 0})}, ERR_REMOTE_FAILURE},
      {"statistics",
       walk,
       {words({8, 11, 0x81000003}).fill(3).u32(0x02000007).raw(kFound)},
       0,
       kFoundID},
      {"statistics past the end", walk, {words({8, 24, 0}).raw(kFound)}, ERR_REMOTE_FAILURE},
      {"an item past the statistics",
       walk,
       {words({8, 4, 0x81000004}).raw(kFound)},
       ERR_REMOTE_FAILURE},
      {"ID", askingID(1), {kLocal}, 0, kFoundID},
      {"ID of another type", askingID(1), {kFound}, ERR_REMOTE_FAILURE},
      {"not local", notLocal, {words({7, kFoundID})}, ERR_ENTRY_NOT_LOCAL, kFoundID},
      {"local after all", notLocal, {kLocal}, ERR_REQUEST_NOT_SUPPORTED},
  };
  for (const auto& row : cases) {
    DDCSetContextEntryID(context, kEntryID);
    server.queue(row.reply);
    EXPECT_EQ(row.call(), row.result) << row.name;
    EXPECT_EQ(entryID(), row.entryID) << row.name;
  }
}

TEST_F(ResolveRequest, TimesRequestsAndKeepsTheServersStatistics) {
  NCSetARCValue(ARC_MODE_VERBOSE, ARC_MODE);
  NCSetARCValue(1, ARC_SERVER_INFO_INTERVAL);
  ResolveTimes* times = NCGetResolveTimer(findContext(context)->connection);
  ASSERT_NE(times, nullptr);
  times->lastServerInfoRequest = DNSMillisecondsUp() - 2000;

  const Bytes reply = Bytes{}.words({8, 12, 0x02000007, 0x05000001, 0x03000009}).raw(kFound);
  EXPECT_EQ(run(askingID(0x10), {exchange(byName(0x10), kLocal, kIDRoom)}), 0);
  EXPECT_EQ(run(resolving(2), {exchange(byName(0x4002 | RESOLVE_SERVER_INFO), reply)}), 0);

  EXPECT_EQ(times->waiters, 7U);
  EXPECT_EQ(times->lockTime, 9U);
  NCSetARCValue(0, ARC_SERVER_INFO_INTERVAL);
  NCSetARCValue(ARC_MODE_OFF, ARC_MODE);
}

TEST_F(ResolveRequest, ListsAddressesByCostAndTellsWhenSomeDoNotFit) {
  const Bytes far = hex("020c 7f000009");
  const Bytes near = server.address();
  Bytes reply = Bytes{}.words({6, 0x100, kFoundID, 3});
  for (const Bytes& address : {far, near, far})
    reply.align().words({1, TRANSPORT_TCP}).counted(address);

  const DCVersionConstraint constraint{RESOLVE_READABLE};
  const ESpec entry = especOfName(kName);
  std::vector<Bytes> listed;
  uint32_t info = 0;
  const auto list = [&](const DCVersionConstraint& wanted, size_t size) {
    Bytes buffer(size, 0xEE);
    uint32_t count = 0;
    NCADDRESS* records = nullptr;
    const int32_t result = DDCGetAddressesOfEntry(context, &wanted, &entry, size, buffer.data(),
                                                  &count, &records, &info);
    listed.clear();
    for (const NCADDRESS& record : std::span{records, count}) {
      EXPECT_EQ(record.reserved, 0U);
      listed.emplace_back(record.data, record.length);
    }
    return result;
  };

  const size_t both = 2 * (sizeof(NCADDRESS) + 6);
  EXPECT_EQ(run([&] { return list(constraint, both); }, {exchange(byName(0x4002), reply)}), 0);
  EXPECT_THAT(listed, testing::ElementsAre(near, far));
  EXPECT_EQ(info, 0x100U);
  EXPECT_EQ(run([&] { return list(constraint, both - 1); }, {exchange(byName(0x4002), reply)}), 0);
  EXPECT_THAT(listed, testing::ElementsAre(near));
  EXPECT_EQ(info, 0x101U);

  const Bytes oneServer = Bytes{kLocal}.words({1, TRANSPORT_TCP}).counted(far);
  EXPECT_EQ(run([&] { return list({0x2002}, 8192); }, {exchange(byName(0x2002), oneServer, 8192)}),
            0);
  EXPECT_THAT(listed, testing::ElementsAre(far));
  EXPECT_EQ(info, ADDRESSES_OF_ONE_SERVER);
  EXPECT_EQ(entryID(), kEntryID);
}

TEST(ResolveFlags, AreCleaned) {
  const std::pair<uint32_t, uint32_t> cases[] = {
      {0x10, 0x51},       {0x8204, 0x8051},   {0x100010, 0x100002}, {0x108047, 0x100041},
      {0x8045, 0x8041},   {0, 0x2},           {0xE, 0x2},           {0xC, 0x4},
      {0x30000, 0x20000}, {0x30004, 0x30004}, {0x6008, 0x4008},     {0x10E000, 0x104002},
  };
  for (const auto& [flags, clean] : cases)
    EXPECT_EQ(CleanNameFlags(flags), clean) << std::hex << flags;
}

// The places that the records had before.
std::vector<uint32_t> sortedOrder(const std::vector<uint32_t>& costs) {
  std::vector<NCADDRESS> records;
  for (const uint32_t cost : costs) records.push_back({.tag = cost, .length = size32(records)});
  EXPECT_EQ(DDCAdjustCostsAndSort(size32(records), records.data()), 0);
  EXPECT_TRUE(std::ranges::is_sorted(records, {}, &NCADDRESS::tag));
  std::vector<uint32_t> order;
  for (const NCADDRESS& record : records) order.push_back(record.length);
  return order;
}

TEST(CostSort, SortsAndLeavesTiesInAFixedOrder) {
  EXPECT_THAT(sortedOrder({7, 3, 7, 1}), testing::ElementsAre(3, 1, 2, 0));
  EXPECT_THAT(sortedOrder({5, 5, 5, 5}), testing::ElementsAre(1, 2, 3, 0));
  EXPECT_THAT(sortedOrder({0xFFFFFFFF, 0}), testing::ElementsAre(1, 0));

  const Bytes noise = pattern(300);
  for (size_t size = 0; size < noise.size(); ++size) {
    std::vector<uint32_t> costs;
    for (size_t i = 0; i < size; ++i) costs.push_back(noise[i] * 77 % (size / 2 + 2));
    const std::vector<uint32_t> order = sortedOrder(costs);
    ASSERT_EQ(std::set(order.begin(), order.end()).size(), size);
  }
}

}  // namespace
}  // namespace vtx::test
