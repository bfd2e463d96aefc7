// One journey through the directory while the network fails under it: a connection is lost at each
// of its packets in turn, datagrams are lost, doubled and come out of order, and signals interrupt
// every wait. Each call must end within its time-outs, with an error code or the right result; no
// change may take effect twice; and a new connection must work afterwards.

#include <pthread.h>

#include <csignal>
#include <thread>

#include <gmock/gmock.h>

#include "comm/transport/parameters.h"
#include "dsutil/error.h"
#include "tests/journeys/held_locks.h"
#include "tests/support/certificates.h"
#include "tests/support/directory/sample_tree.h"
#include "tests/support/library_fixtures.h"
#include "tests/support/temp_dir.h"
#include "vtx/vtx.h"

namespace vtx::test {
namespace {

using namespace sample;
using namespace std::chrono_literals;
using std::chrono::steady_clock;
using testing::ElementsAreArray;
using testing::IsEmpty;

enum class Carrier { Tcp, Tls, Udp };

std::string nameOfCarrier(const testing::TestParamInfo<Carrier>& carrier) {
  constexpr const char* kNames[] = {"Tcp", "Tls", "Udp"};
  return kNames[static_cast<int>(carrier.param)];
}

constexpr char16_t kCid[] = u"\\ACME\\CN=Cid";
constexpr char16_t kDan[] = u"\\ACME\\CN=Dan";
constexpr char16_t kFay[] = u"\\ACME\\CN=Fay";
constexpr uint32_t kRoom = 0x8000;  // for one value or entry
// Values that take more than one packet over UDP, the size of which a datagram allows.
constexpr size_t kPhotoSize = 9000;
constexpr uint32_t kBytesSyntax = 9;
constexpr uint32_t kSubtree = 2;

// How long an exchange waits for its reply, and how often, on each transport. A lost datagram costs
// a wait, so UDP waits the shortest time that the parameters allow, and more often, lest a reply
// that is slow under load count as lost for good.
struct Waits {
  int32_t milliseconds = 0;
  int32_t tries = 0;

  // Until a silent server fails the exchange.
  std::chrono::milliseconds silence() const {
    return std::chrono::milliseconds{milliseconds * tries};
  }
};
constexpr Waits kStreamWaits{5000, 2};
constexpr Waits kDatagramWaits{1000, 4};

#if defined(__SANITIZE_THREAD__)
constexpr bool kSlow = true;
#else
constexpr bool kSlow = sizeof(void*) == 4;  // i386 runs under an emulator
#endif

// What a step saw: the names and values that it read. A step that succeeds under faults must see
// what it sees without them.
using Sight = std::vector<std::u16string>;

// The steps of the journey, in order.
enum StepNumber { Connect, Resolve, Login, Read, Search, Create, Modify, Remove, Transact };

struct Step {
  const char* name;
  std::function<int32_t(ContextHandle, Sight&)> run;
};

// The changes that took effect on the servers, by verb.
struct Changes {
  std::atomic<int> creates = 0;
  std::atomic<int> modifies = 0;
  std::atomic<int> removes = 0;
  std::atomic<int> transactions = 0;
};

// A fault at one packet of one server.
struct Fault {
  enum Kind { LostRequest, LostReply, StrayReplies };
  Kind kind{};
  DirectoryServer* server = nullptr;
  size_t packet = 0;  // counted from 1 at the start of the journey
};

const char* nameOf(Fault::Kind kind) {
  constexpr const char* kNames[] = {"request lost", "reply lost", "stray replies"};
  return kNames[kind];
}

// A stream that loses a reply has lost the connection; a datagram is just gone.
WrqFault loseReply() {
  return [](WrqConnection& connection, const WrqRequest&, const Bytes&) {
    if (connection.transport() != TRANSPORT_UDP) connection.cut();
  };
}

// The reply to an older request, then the right one twice. The copy comes first in the next
// exchange.
WrqFault strayReplies() {
  return [](WrqConnection& connection, const WrqRequest&, const Bytes& reply) {
    connection.send(connection.packet(WrqType::Reply, {}, -1));
    connection.send(reply);
    connection.send(reply);
  };
}

int32_t collectValue(ContextHandle, const DCVALUE* value, void* user) {
  auto& sight = *static_cast<Sight*>(user);
  sight.emplace_back(static_cast<const char16_t*>(value->attribute));
  if (value->syntax == SYNTAX_STRING_2) {
    sight.emplace_back(static_cast<const char16_t*>(value->value));
  } else if (value->syntax == SYNTAX_BYTES_2) {
    const std::string_view bytes{static_cast<const char*>(value->value), value->length};
    sight.push_back(widen(std::to_string(std::hash<std::string_view>{}(bytes))));
  }
  return 0;
}

int32_t collectName(ContextHandle, const void* entry, void* user) {
  static_cast<Sight*>(user)->emplace_back(*static_cast<const char16_t* const*>(entry));
  return 0;
}

ServerOptions optionsFor(Carrier carrier, const Certificate& authority) {
  ServerOptions options;
  if (carrier == Carrier::Tls) options.wrq.tls = authority.issueServer("server").serverContext();
  return options;
}

class NetworkFaults : public LibraryTest, public testing::WithParamInterface<Carrier> {
 protected:
  NetworkFaults() : directory(optionsFor(GetParam(), authority)) {
    directory.configure(config);
    const auto locked = directory.lock();
    directory.at(kAdmin).attributes.push_back({u"Photos", kBytesSyntax, {pattern(kPhotoSize)}});
    if (GetParam() == Carrier::Udp) config.set("v2k.base.dclient.use-udp", "1");
    countChanges();
  }

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(LibraryTest::SetUp());
    hurry();
    resetTree();
  }

  void TearDown() override {
    LibraryTest::TearDown();
    for (const DirectoryServer& server : directory.servers())
      EXPECT_THAT(server.violations(), IsEmpty());
  }

  TransportType transport() const {
    return GetParam() == Carrier::Udp ? TRANSPORT_UDP : TRANSPORT_TCP;
  }

  Waits waits() const { return transport() == TRANSPORT_UDP ? kDatagramWaits : kStreamWaits; }

  // The waits of every connection to come, through the transports' parameters. The wait after
  // silence is the carrier's, for all.
  static void hurry() {
    for (const auto& [type, wanted] :
         {std::pair{TRANSPORT_TCP, kStreamWaits}, std::pair{TRANSPORT_UDP, kDatagramWaits}}) {
      ASSERT_EQ(NCSetTransportParm(type, PARM_TIMEOUT_CEILING, wanted.milliseconds), 0);
      ASSERT_EQ(NCSetTransportParm(type, PARM_RETRIES, wanted.tries), 0);
    }
  }

  void restartLibrary() {
    restart();
    hurry();
  }

  // Each change that takes effect is counted, after it did.
  void countChanges() {
    const auto count = [&](Verb verb, std::atomic<int>& counter) {
      DirectoryVerb served = directory.handler(verb);
      directory.on(verb, [served, &counter](VerbCall& call) {
        served(call);
        ++counter;
      });
    };
    count(Verb::AddEntry, changes.creates);
    count(Verb::ModifyEntry, changes.modifies);
    count(Verb::RemoveEntry, changes.removes);
    count(Verb::MultiObjectTransaction, changes.transactions);
  }

  // Cid does not exist; Dan and Fay do, as the transaction expects them.
  void resetTree() {
    const auto locked = directory.lock();
    for (const char16_t* name : {kCid, kDan, kFay}) {
      if (Entry* entry = directory.find(name)) directory.remove(*entry);
    }
    directory.add(kDan, u"User", {textAttribute(u"Surname", {u"Dawson"})});
    directory.add(kFay, u"User", {textAttribute(u"Surname", {u"Fisher"})});
    changes.creates = changes.modifies = changes.removes = changes.transactions = 0;
  }

  // A context that speaks UTF-16 and, on Carrier::Tls, demands TLS of every server.
  ContextHandle prepare(ContextHandle fresh) {
    EXPECT_EQ(DDCSetContextFlags(fresh, CTX_UNICODE, 0), 0);
    if (GetParam() == Carrier::Tls) {
      const std::string file = folder.write("authority.pem", authority.pem());
      EXPECT_EQ(DDCSetSecurityInfo(fresh, SECURITY_INFO_CA_FILE, file.c_str()), 0);
      EXPECT_EQ(DDCSetContextFlagSet(fresh, CTX_SET_SECURITY, CTXS_TLS, 0), 0);
    }
    return fresh;
  }

  std::vector<Step> journey() {
    return {
        {"connect",
         [&](ContextHandle ctx, Sight&) { return connect(ctx, directory.alpha, transport()); }},
        {"resolve",
         [](ContextHandle ctx, Sight&) { return DDCResolveName(ctx, RESOLVE_READABLE, kEve); }},
        {"login",
         [](ContextHandle ctx, Sight&) {
           VTX_TRY(DDCResolveName(ctx, RESOLVE_WRITABLE, kAdmin));
           return DDCLogin(ctx, "admin-secret");
         }},
        {"read",
         [](ContextHandle ctx, Sight& sight) {
           VTX_TRY(DDCResolveName(ctx, RESOLVE_READABLE, kAdmin));
           return DDCReadToCB(ctx, nullptr, INFO_VALUES, kRoom, collectValue, &sight);
         }},
        {"search",
         [](ContextHandle ctx, Sight& sight) {
           const DCVALUE hasTitle{.type = ITEM_ATTRIBUTE, .attribute = u"Title"};
           const DCSearchExp expression{SEARCH_ITEM, &hasTitle};
           DCSearchFilter filter{.scope = kSubtree,
                                 .mask = ENTRY_DN,
                                 .infoType = INFO_VALUES,
                                 .expression = &expression};
           VTX_TRY(DDCResolveName(ctx, RESOLVE_READABLE, kTree));
           VTX_TRY(DDCSearchToCB(ctx, &filter, kRoom, collectName, nullptr, nullptr, &sight));
           // Another replica may answer for a partition, in an order of its own.
           std::ranges::sort(sight);
           return 0;
         }},
        {"create",
         [](ContextHandle ctx, Sight&) {
           const DCVALUE values[] = {
               {.syntax = SYNTAX_CLASS_NAME, .attribute = u"Object Class", .value = u"User"},
               {.syntax = SYNTAX_STRING_2, .attribute = u"Surname", .value = u"Cooper"},
           };
           VTX_TRY(DDCResolveName(ctx, RESOLVE_WRITABLE, kTree));
           return DDCCreateEntry(ctx, u"CN=Cid", std::size(values), values);
         }},
        {"modify",
         [](ContextHandle ctx, Sight&) {
           const DCVALUE added{.type = CHANGE_ADD_VALUE,
                               .syntax = SYNTAX_STRING_2,
                               .attribute = u"Surname",
                               .value = u"Carter"};
           VTX_TRY(DDCResolveName(ctx, RESOLVE_WRITABLE, kCid));
           return DDCModifyEntry(ctx, 1, &added);
         }},
        {"remove",
         [](ContextHandle ctx, Sight&) {
           VTX_TRY(DDCResolveName(ctx, RESOLVE_WRITABLE, kCid));
           return DDCRemoveEntry(ctx);
         }},
        {"transaction",
         [](ContextHandle ctx, Sight&) {
           const DCVALUE added{.type = CHANGE_ADD_VALUE,
                               .syntax = SYNTAX_STRING_2,
                               .attribute = u"Surname",
                               .value = u"Dane"};
           const DCMOTModifyEntry modify{0, kDan, 1, &added};
           const DCMOTRemoveEntry remove{0, kFay};
           DCMOTErrorInfo verdict{};
           VTX_TRY(DDCResolveName(ctx, RESOLVE_WRITABLE, kTree));
           VTX_TRY(DDCMultiObjectTransaction(ctx, 0, MOT_MODIFY, &modify, &verdict));
           VTX_TRY(DDCMultiObjectTransaction(ctx, 0, MOT_REMOVE, &remove, &verdict));
           VTX_TRY(DDCMultiObjectTransaction(ctx, 0, MOT_COMMIT, nullptr, &verdict));
           return verdict.status;
         }},
    };
  }

  struct Trip {
    std::vector<int32_t> results;  // up to the first step that failed
    std::vector<Sight> sights;
  };

  // Takes the steps on `context` until one fails, each within the time that its calls may take.
  // Over UDP each step starts at alpha again, as the servers refer to each other by TCP addresses.
  Trip travel() {
    Trip trip;
    bool first = true;
    const ptrdiff_t locks = heldLocks();
    for (const Step& step : journey()) {
      Sight& sight = trip.sights.emplace_back();
      const auto start = steady_clock::now();
      int32_t result = 0;
      if (transport() == TRANSPORT_UDP && !std::exchange(first, false))
        result = connect(context, directory.alpha, TRANSPORT_UDP);
      if (result == 0) result = step.run(context, sight);
      // A call makes a few exchanges, of which one at most meets a fault.
      EXPECT_LT(steady_clock::now() - start, 2 * waits().silence()) << step.name;
      EXPECT_EQ(heldLocks(), locks) << "after the step " << step.name;
      trip.results.push_back(result);
      if (result != 0) break;
    }
    return trip;
  }

  // The journey without faults, and how many packets each server gets on it.
  Trip baseline(std::map<const DirectoryServer*, size_t>& packets) {
    std::map<const DirectoryServer*, size_t> before;
    for (const DirectoryServer& server : directory.servers())
      before[&server] = server.packetCount();
    prepare(context);
    Trip trip = travel();
    EXPECT_THAT(trip.results, ElementsAreArray(std::vector<int32_t>(journey().size(), 0)));
    for (const DirectoryServer& server : directory.servers())
      packets[&server] = server.packetCount() - before[&server];
    return trip;
  }

  static void arm(const Fault& fault) {
    DirectoryServer& server = *fault.server;
    switch (fault.kind) {
      case Fault::LostRequest: return server.loseAt(fault.packet);
      case Fault::LostReply: return server.faultAt(fault.packet, loseReply());
      case Fault::StrayReplies: return server.faultAt(fault.packet, strayReplies());
    }
  }

  // Whether the effects of a trip are those of its results.
  void checkChanges(const Trip& trip) {
    const auto succeeded = [&](size_t step) {
      return trip.results.size() > step && trip.results[step] == 0;
    };
    const auto locked = directory.lock();
    EXPECT_LE(changes.creates, 1);
    EXPECT_LE(changes.modifies, 1);
    EXPECT_LE(changes.removes, 1);
    EXPECT_LE(changes.transactions, 1);
    if (succeeded(Create)) {
      EXPECT_EQ(changes.creates, 1);
    }
    if (succeeded(Modify)) {
      EXPECT_EQ(changes.modifies, 1);
    }
    if (succeeded(Remove)) {
      EXPECT_EQ(directory.find(kCid), nullptr);
    }

    const Entry* dan = directory.find(kDan);
    const bool danChanged = dan != nullptr && dan->attribute(u"Surname")->values.size() == 2;
    const bool fayRemoved = directory.find(kFay) == nullptr;
    EXPECT_EQ(danChanged, fayRemoved) << "a transaction takes effect whole or not at all";
    if (succeeded(Transact)) {
      EXPECT_TRUE(danChanged && fayRemoved);
    }
  }

  // A fresh context, on another thread lest a lock that the journey left taken let it in, reaches
  // each server again.
  void checkRecovery(const Sight& adminSeen) {
    for (const DirectoryServer& server : directory.servers()) {
      const Bytes address = server.address(transport());
      DDCRemoveAddressFromBAC(transport(), address.size(), address.data());
    }
    std::thread{[&] {
      const ContextHandle fresh = prepare(newContext());
      Sight seen;
      EXPECT_EQ(connect(fresh, directory.alpha, transport()), 0);
      EXPECT_EQ(DDCResolveName(fresh, RESOLVE_READABLE, kEve), 0);
      EXPECT_EQ(DDCResolveName(fresh, RESOLVE_READABLE, kAdmin), 0);
      EXPECT_EQ(DDCReadToCB(fresh, nullptr, INFO_VALUES, kRoom, collectValue, &seen), 0);
      EXPECT_EQ(seen, adminSeen);
      DDCFreeContext(fresh);
    }}.join();
  }

  // Takes the journey once for a fault of this kind at each packet that a server gets over the
  // carrier: every server's over TCP, alpha's over UDP. Under an emulator or a thread checker only
  // every fourth packet is tried.
  void tryEach(Fault::Kind kind) {
    std::map<const DirectoryServer*, size_t> packets;
    const Trip clean = baseline(packets);
    ASSERT_FALSE(HasFailure());
    std::vector<DirectoryServer*> servers{&directory.alpha};
    if (transport() != TRANSPORT_UDP)
      servers.insert(servers.end(), {&directory.beta, &directory.gamma});
    const size_t stride = kSlow ? 4 : 1;
    size_t tried = 0;
    size_t missed = 0;
    for (DirectoryServer* server : servers) {
      for (size_t packet = 1; packet <= packets[server]; packet += stride) {
        const Fault fault{kind, server, packet};
        SCOPED_TRACE(testing::Message() << nameOf(kind) << " at packet " << packet << " of "
                                        << narrow(fullName(server->self())));
        restartLibrary();
        resetTree();
        const size_t target = server->packetCount() + packet;
        arm(fault);
        prepare(context);
        const Trip trip = travel();
        ++tried;
        // A reply that is late under load makes a datagram go again, which shifts the packets
        // after it, and the last ones may then never come.
        if (server->packetCount() < target) ++missed;
        for (size_t step = 0; step < trip.results.size(); ++step) {
          if (trip.results[step] == 0) {
            EXPECT_EQ(trip.sights[step], clean.sights[step]) << step;
          }
        }
        checkChanges(trip);
        checkRecovery(clean.sights[Read]);
        if (HasFailure()) return;
      }
    }
    EXPECT_LE(missed, tried / 8) << "faults that never came";
  }

  // The second wait of an exchange, after silence.
  const ScopedVariable forcedWait{"WRQCLIENT_REQ_TIMEOUT",
                                  std::to_string(waits().milliseconds / 1000)};
  const Certificate authority = Certificate::root("ours");
  TempDir folder;
  SampleTree directory;
  Changes changes;
};

class DatagramFaults : public NetworkFaults {};

std::atomic<int> signalsCaught = 0;

// Signals for the thread that makes it, at a handler without SA_RESTART, until it ends.
class SignalStorm {
 public:
  SignalStorm() {
    struct sigaction action {};
    action.sa_handler = [](int) { ++signalsCaught; };
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, &saved_);
    thread_ = std::jthread{[target = pthread_self()](const std::stop_token& stop) {
      while (!stop.stop_requested()) {
        pthread_kill(target, SIGUSR1);
        std::this_thread::sleep_for(500us);
      }
    }};
  }
  SignalStorm(const SignalStorm&) = delete;
  SignalStorm& operator=(const SignalStorm&) = delete;
  ~SignalStorm() {
    thread_.request_stop();
    thread_.join();
    sigaction(SIGUSR1, &saved_, nullptr);
  }

 private:
  struct sigaction saved_ {};
  std::jthread thread_;
};

class Signals : public NetworkFaults {};

// Each loss costs a wait on UDP, so each kind is a test of its own, and they run side by side.
TEST_P(NetworkFaults, RequestsAreLostAtEachPacket) { tryEach(Fault::LostRequest); }
TEST_P(NetworkFaults, RepliesAreLostAtEachPacket) { tryEach(Fault::LostReply); }

INSTANTIATE_TEST_SUITE_P(, NetworkFaults, testing::Values(Carrier::Tcp, Carrier::Tls, Carrier::Udp),
                         nameOfCarrier);

TEST_P(DatagramFaults, RepliesComeTwiceAndOutOfOrderAtEachPacket) { tryEach(Fault::StrayReplies); }

INSTANTIATE_TEST_SUITE_P(, DatagramFaults, testing::Values(Carrier::Udp), nameOfCarrier);

// Every wait of the journey is interrupted again and again, and on UDP some end in silence, to be
// sent again. Then a server falls silent, and the call ends when its two waits are over.
TEST_P(Signals, InterruptWaitsButNeitherEndNorProlongThem) {
  // The same program passes natively on i386.
  if (sizeof(void*) == 4) GTEST_SKIP() << "the emulator loses a thread's pointer in such a storm";
  std::map<const DirectoryServer*, size_t> packets;
  const Trip clean = baseline(packets);
  ASSERT_FALSE(HasFailure());
  restartLibrary();
  resetTree();
  const WrqFault slow = [datagrams = std::make_shared<std::atomic<int>>()](
                            WrqConnection& connection, const WrqRequest&, const Bytes& reply) {
    if (connection.transport() == TRANSPORT_UDP && ++*datagrams % 8 == 0) return;
    connection.pause(10ms);
    connection.send(reply);
  };
  for (DirectoryServer& server : directory.servers()) server.faultAlways(slow);

  const int caughtBefore = signalsCaught;
  prepare(context);
  Trip trip;
  {
    const SignalStorm storm;
    trip = travel();
  }
  EXPECT_THAT(trip.results, ElementsAreArray(std::vector<int32_t>(journey().size(), 0)));
  EXPECT_EQ(trip.sights, clean.sights);
  checkChanges(trip);
  EXPECT_GT(signalsCaught - caughtBefore, 100);

  ASSERT_EQ(connect(context, directory.alpha, transport()), 0);
  for (DirectoryServer& server : directory.servers()) server.faultAlways(faults::drop());
  uint32_t build = 0;
  const auto start = steady_clock::now();
  int32_t result = 0;
  {
    const SignalStorm storm;
    result = DDCPing(context, &build, nullptr, nullptr, nullptr, nullptr);
  }
  const auto waited = steady_clock::now() - start;
  EXPECT_EQ(result, ERR_TRANSPORT_FAILURE);
  EXPECT_GE(waited, waits().silence() - 20ms);
  EXPECT_LT(waited, waits().silence() + 2s);
  for (DirectoryServer& server : directory.servers()) server.faultAlways(nullptr);
  checkRecovery(clean.sights[Read]);
}

INSTANTIATE_TEST_SUITE_P(, Signals, testing::Values(Carrier::Tcp, Carrier::Tls, Carrier::Udp),
                         nameOfCarrier);

}  // namespace
}  // namespace vtx::test
