// One journey through the started library against the sample directory, run once for every
// allocation of the library's heap with that allocation failing, and again for OpenSSL's. Whatever
// fails, the call that met the failure reports an error (or the library gets by and the journey
// ends as it does without a failure), and the stop leaves no block, lock or descriptor behind.

#include <filesystem>
#include <set>

#include "tests/journeys/failing_crypto.h"
#include "tests/journeys/held_locks.h"
#include "tests/support/directory/login.h"
#include "tests/support/directory/sample_tree.h"
#include "tests/support/library_fixtures.h"
#include "vtx/vtx.h"

namespace vtx::test {
namespace {

constexpr char16_t kCid[] = u"\\ACME\\O=Sales\\CN=Cid";
constexpr char16_t kDan[] = u"\\ACME\\O=Sales\\CN=Dan";
constexpr uint32_t kRoomPerValue = 4096;
constexpr uint32_t kSubtree = 2;
constexpr uint32_t kTransactionHandle = 7;
constexpr size_t kRefreshAllocations = 4;  // those of reading the configuration file again

// The descriptors that the process has open, by number and what they are.
std::set<std::string> openDescriptors() {
  std::set<std::string> open;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const auto target = std::filesystem::read_symlink(entry.path(), error);
    open.insert(entry.path().filename().string() + " " + target.string());
  }
  return open;
}

// What one run saw: what each call handed back, in order, and where it ended.
struct Outcome {
  std::vector<std::string> transcript;
  std::string failedStep;  // empty when every step succeeded
  int32_t error = 0;
  bool metFailure = false;
};

// One run from the start of the library to its stop. The steps go on while they succeed, and each
// adds what it got to the transcript, so that a run whose steps all succeed can be compared with
// one that met no failure.
class Journey {
 public:
  explicit Journey(SampleTree& directory) : directory_(directory) {}

  Outcome run(const std::function<void(const std::string& step)>& afterStep) {
    outcome_ = {};
    for (const auto& [name, step] : steps()) {
      const int32_t error = (this->*step)();
      afterStep(name);
      if (error != 0) {
        outcome_.failedStep = name;
        outcome_.error = error;
        break;
      }
    }
    if (context_ != VTX_NO_HANDLE) DDCFreeContext(std::exchange(context_, VTX_NO_HANDLE));
    if (started_) DDSExit();
    started_ = false;
    return std::move(outcome_);
  }

 private:
  using Step = int32_t (Journey::*)();

  static std::vector<std::pair<std::string, Step>> steps() {
    return {{"start", &Journey::start},          {"create context", &Journey::createContext},
            {"connect", &Journey::connect},      {"resolve", &Journey::resolve},
            {"login", &Journey::login},          {"read", &Journey::read},
            {"search", &Journey::search},        {"create entry", &Journey::createEntry},
            {"modify", &Journey::modify},        {"remove", &Journey::remove},
            {"transaction", &Journey::transact}, {"logout", &Journey::logout}};
  }

  void note(std::string line) { outcome_.transcript.push_back(std::move(line)); }

  // The context takes and gives UTF-16.
  static std::string text(const void* string) {
    return narrow(static_cast<const char16_t*>(string));
  }

  int32_t start() {
    const int32_t error = DDSInit(ownModule());
    started_ = error == 0;
    return error;
  }

  int32_t createContext() {
    if (const int32_t error = DDCCreateContext(ownModule(), &context_)) return error;
    return DDCSetContextFlags(context_, CTX_UNICODE, 0);
  }

  // The host's own server, which the configuration names, is the library's default.
  int32_t connect() {
    TransportType type = 0;
    uint32_t length = 0;
    uint8_t address[ADDRESS_SIZE_PORT_IPV6] = {};
    if (const int32_t error = DDCGetDefaultAddress(&type, sizeof address, &length, address))
      return error;
    note("default address " + testing::PrintToString(Bytes(address, length)));
    return DDCConnectToAddress(context_, 0, type, length, address);
  }

  int32_t noteServer() {
    char16_t name[VTX_LOCAL_DN_SIZE] = {};
    if (const int32_t error = DDCGetServerName(context_, name, 0, nullptr, nullptr)) return error;
    note("on server " + text(name));
    return 0;
  }

  int32_t resolveTo(const char16_t* name, uint32_t flags) {
    if (const int32_t error = DDCResolveName(context_, flags, name)) return error;
    // An entry that the journey creates has a new ID each time.
    const bool created = name == std::u16string_view{kCid};
    note("at " + narrow(name) + (created ? "" : " " + std::to_string(DDCContextEntryID(context_))));
    return noteServer();
  }

  int32_t resolve() { return resolveTo(sample::kEve, RESOLVE_READABLE); }

  int32_t login() {
    if (const int32_t error = resolveTo(sample::kEve, RESOLVE_WRITABLE)) return error;
    if (const int32_t error = DDCLogin(context_, "eve-secret")) return error;
    char16_t name[VTX_LOCAL_DN_SIZE] = {};
    if (const int32_t error = DDCGetContextIdentityName(context_, name)) return error;
    note("logged in as " + text(name));
    noteIdentities();
    return noteServer();
  }

  // Whom the servers see on the connections that are open to them.
  void noteIdentities() {
    for (DirectoryServer& server : directory_.servers()) {
      std::multiset<std::u16string> clients;
      server.onEachConnection(
          [&](WrqConnection& connection) { clients.insert(connection.state<Client>().name); });
      std::string line = narrow(server.self().rdn) + " serves";
      for (const std::u16string& client : clients) line += " [" + narrow(client) + "]";
      note(std::move(line));
    }
  }

  static int32_t noteValue(ContextHandle /*context*/, const DCVALUE* value, void* user) {
    Journey& journey = *static_cast<Journey*>(user);
    std::string line = text(value->attribute) + ": ";
    if (value->value == nullptr) {
      line += "(empty)";
    } else if (value->syntax == SYNTAX_STRING_2 || value->syntax == SYNTAX_CLASS_NAME) {
      line += text(value->value);
    } else if (value->syntax == SYNTAX_NUMBER_1) {
      line += std::to_string(*static_cast<const uint32_t*>(value->value));
    } else {
      line += testing::PrintToString(Bytes(value->value, value->length));
    }
    journey.note(std::move(line));
    return 0;
  }

  int32_t read() {
    if (const int32_t error = resolveTo(sample::kEve, RESOLVE_READABLE)) return error;
    return DDCReadToCB(context_, nullptr, INFO_VALUES, kRoomPerValue, noteValue, this);
  }

  static int32_t noteName(ContextHandle /*context*/, const void* entry, void* user) {
    Journey& journey = *static_cast<Journey*>(user);
    journey.note(text(*static_cast<const void* const*>(entry)));
    return 0;
  }

  int32_t search() {
    const DCVALUE hasTitle = {.type = ITEM_ATTRIBUTE, .attribute = u"Title"};
    const DCSearchExp expression = {SEARCH_ITEM, &hasTitle};
    DCSearchFilter filter = {
        .scope = kSubtree, .mask = ENTRY_DN, .infoType = INFO_VALUES, .expression = &expression};
    if (const int32_t error = resolveTo(sample::kTree, RESOLVE_READABLE)) return error;
    return DDCSearchToCB(context_, &filter, kRoomPerValue, noteName, nullptr, nullptr, this);
  }

  // What the directory holds of an entry, as the server sees it.
  void noteStored(const char16_t* name) {
    const auto locked = directory_.lock();
    const Entry* entry = directory_.find(name);
    if (entry == nullptr) return note("no " + narrow(name));
    const Attribute* title = entry->attribute(u"Title");
    note("stored " + narrow(name) + " with " + std::to_string(title ? title->values.size() : 0) +
         " titles");
  }

  int32_t createEntry() {
    const DCVALUE values[] = {
        {.syntax = SYNTAX_CLASS_NAME, .attribute = u"Object Class", .value = u"User"},
        {.syntax = SYNTAX_STRING_2, .attribute = u"Surname", .value = u"Cooper"},
        {.syntax = SYNTAX_STRING_2, .attribute = u"Title", .value = u"Trainee"},
    };
    if (const int32_t error = resolveTo(sample::kSales, RESOLVE_WRITABLE)) return error;
    if (const int32_t error = DDCCreateEntry(context_, u"CN=Cid", std::size(values), values))
      return error;
    noteStored(kCid);
    return 0;
  }

  int32_t modify() {
    const DCVALUE changes[] = {
        {.type = CHANGE_CLEAR_ATTRIBUTE, .attribute = u"Title"},
        {.type = CHANGE_ADD_VALUE,
         .syntax = SYNTAX_STRING_2,
         .attribute = u"Title",
         .value = u"Agent"},
        {.type = CHANGE_ADD_VALUE,
         .syntax = SYNTAX_STRING_2,
         .attribute = u"Title",
         .value = u"Mentor"},
    };
    if (const int32_t error = resolveTo(kCid, RESOLVE_WRITABLE)) return error;
    if (const int32_t error = DDCModifyEntry(context_, std::size(changes), changes)) return error;
    noteStored(kCid);
    const void* const attributes[] = {u"Title", nullptr};
    const DCReadFilter filter = {.attributes = attributes};
    return DDCReadToCB(context_, &filter, INFO_VALUES, kRoomPerValue, noteValue, this);
  }

  int32_t remove() {
    if (const int32_t error = resolveTo(kCid, RESOLVE_WRITABLE)) return error;
    if (const int32_t error = DDCRemoveEntry(context_)) return error;
    noteStored(kCid);
    return 0;
  }

  // The directory of this test keeps a transaction instead of applying it: a run must send the
  // bytes that a run without failure sends.
  int32_t transact() {
    const DCVALUE values[] = {
        {.syntax = SYNTAX_CLASS_NAME, .attribute = u"Object Class", .value = u"User"},
        {.syntax = SYNTAX_STRING_2, .attribute = u"Surname", .value = u"Dalton"},
    };
    const DCVALUE changes[] = {
        {.type = CHANGE_ADD_VALUE,
         .syntax = SYNTAX_STRING_2,
         .attribute = u"Title",
         .value = u"Mentor"},
    };
    const DCMOTAddEntry add{0, kDan, std::size(values), values};
    const DCMOTModifyEntry change{0, sample::kAnn, std::size(changes), changes};
    const DCMOTRemoveEntry removal{0, sample::kBob};
    const std::pair<uint32_t, const void*> operations[] = {
        {MOT_ADD, &add}, {MOT_MODIFY, &change}, {MOT_REMOVE, &removal}, {MOT_COMMIT, nullptr}};

    if (const int32_t error = resolveTo(sample::kSales, RESOLVE_WRITABLE)) return error;
    for (const auto& [operation, record] : operations) {
      DCMOTErrorInfo verdict{};
      if (const int32_t error = DDCMultiObjectTransaction(context_, 0, operation, record, &verdict))
        return error;
      note("transaction operation " + std::to_string(operation) + ": status " +
           std::to_string(verdict.status));
    }
    noteIdentities();
    return 0;
  }

  int32_t logout() { return DDCLogout(context_); }

  SampleTree& directory_;
  ContextHandle context_ = VTX_NO_HANDLE;
  bool started_ = false;
  Outcome outcome_;
};

// The library's own, and that of OpenSSL on the calling thread.
enum class Heap { Library, Crypto };

// Every allocation of the library's heap fails in turn, and every fifth of OpenSSL's, whose are
// many more. Under the thread sanitizer and qemu a run takes several times as long, so there only
// every fifth of those fails: the faster presets cover the others.
size_t failureStride(Heap heap) {
  const size_t stride = heap == Heap::Library ? 1 : 5;
#if defined(__SANITIZE_THREAD__) || defined(__i386__)
  return 5 * stride;
#else
  return stride;
#endif
}

class OutOfMemory : public testing::Test {
 protected:
  OutOfMemory() : directory(quietServers()) {
    directory.configure(config);
    // Adding an entry in a transaction is more than the directory's own verb knows.
    directory.on(Verb::MultiObjectTransaction, [this](VerbCall& call) {
      transactions.push_back(testing::PrintToString(call.request.rest()));
      call.reply.words({1, kTransactionHandle, 0});
    });
  }

  static ServerOptions quietServers() {
    ServerOptions options;
    options.wrq.record = false;
    return options;
  }

  // Runs the journey with the given allocation of that heap failing, if any, and checks that it
  // leaves nothing behind. The directory is as it was before.
  Outcome runJourney(std::optional<size_t> failing = {}, Heap heap = Heap::Library) {
    const ptrdiff_t blocks = liveBlocks();
    const ptrdiff_t locks = heldLocks();
    const size_t endedHolding = threadsEndedHoldingLocks();
    const std::set<std::string> descriptors = openDescriptors();
    std::string met;  // the step during which the allocation failed

    std::optional<FailingAllocation> failure;
    std::optional<FailingCryptoAllocation> cryptoFailure;
    if (failing && heap == Heap::Library) failure.emplace(*failing);
    if (failing && heap == Heap::Crypto) cryptoFailure.emplace(*failing);
    const auto happened = [&] {
      return (failure && failure->happened()) || (cryptoFailure && cryptoFailure->happened());
    };
    Outcome outcome = journey.run([&](const std::string& step) {
      EXPECT_EQ(heldLocks(), locks) << "after the step " << step;
      if (happened() && met.empty()) met = step;
    });
    outcome.metFailure = happened();
    failure.reset();
    cryptoFailure.reset();
    if (!outcome.failedStep.empty()) {
      EXPECT_EQ(outcome.failedStep, met) << "the error came from a step that met no failure";
    }

    EXPECT_EQ(liveBlocks(), blocks) << "blocks are left after the library has stopped";
    EXPECT_EQ(heldLocks(), locks) << "locks are held after the library has stopped";
    EXPECT_EQ(threadsEndedHoldingLocks(), endedHolding)
        << "a thread of the library ended in a lock";
    // The servers close their side once the library has closed its own.
    if (!eventually([&] { return openDescriptors() == descriptors; })) {
      EXPECT_EQ(openDescriptors(), descriptors) << "descriptors are left open";
    }

    const auto locked = directory.lock();
    if (Entry* cid = directory.find(kCid)) directory.remove(*cid);
    return outcome;
  }

  // The library reads its configuration file again when it may have changed within the last moment,
  // so the first runs may take a few more allocations: the failures go on until one is not met.
  void failInTurn(Heap heap) {
    const auto count = heap == Heap::Library ? allocationCount : cryptoAllocationCount;
    const size_t before = count();
    const Outcome clean = runJourney();
    const size_t allocations = count() - before;
    ASSERT_EQ(clean.error, 0) << "in the step " << clean.failedStep;
    const std::vector<std::string> cleanTransactions = transactions;
    ASSERT_EQ(cleanTransactions.size(), 1U);

    size_t tried = 0;
    size_t recovered = 0;
    for (size_t successes = 0;; successes += failureStride(heap)) {
      SCOPED_TRACE("allocation " + std::to_string(successes));
      transactions.clear();
      const Outcome outcome = runJourney(successes, heap);
      if (!outcome.metFailure) break;
      ++tried;
      const std::vector<std::string>& seen = outcome.transcript;
      ASSERT_LE(seen.size(), clean.transcript.size());
      EXPECT_TRUE(std::equal(seen.begin(), seen.end(), clean.transcript.begin()))
          << testing::PrintToString(seen);
      if (outcome.error == 0) {
        EXPECT_EQ(seen, clean.transcript);
        EXPECT_EQ(transactions, cleanTransactions);
        ++recovered;
      } else if (heap == Heap::Library && (outcome.failedStep != "start" || outcome.error != -1)) {
        // The start of TLS in the connection layer reports its failures as -1.
        EXPECT_EQ(outcome.error, ERR_INSUFFICIENT_MEMORY) << "in the step " << outcome.failedStep;
      }

      transactions.clear();
      const Outcome after = runJourney();
      ASSERT_EQ(after.error, 0) << "in the step " << after.failedStep << " of the run after";
      ASSERT_EQ(after.transcript, clean.transcript);
      ASSERT_EQ(transactions, cleanTransactions);
      if (HasFailure()) break;
    }
    if (heap == Heap::Library) {
      EXPECT_GE(tried * failureStride(heap),
                allocations - failureStride(heap) - kRefreshAllocations);
    }
    std::cout << allocations << " allocations in the first run; " << tried << " failed in turn, "
              << recovered << " of them without an error\n";
  }

  LoopbackConfig config;
  SampleTree directory;
  std::vector<std::string> transactions;
  Journey journey{directory};
};

TEST_F(OutOfMemory, EveryAllocationOfAJourneyMayFail) { failInTurn(Heap::Library); }

// The crypto service and the start of TLS report OpenSSL's failures as they see them: as a system
// failure, or as a failed authentication where a decryption cannot tell. Only where the error comes
// from and what is left behind are checked.
TEST_F(OutOfMemory, EveryAllocationOfOpenSslMayFail) {
  ASSERT_TRUE(cryptoAllocationsCounted());
  failInTurn(Heap::Crypto);
}

}  // namespace
}  // namespace vtx::test
