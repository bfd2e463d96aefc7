// Many threads at once on shared connections, while the servers restart and the checker runs.
#include <condition_variable>
#include <map>
#include <mutex>
#include <numeric>
#include <thread>

#include <gmock/gmock.h>

#include "comm/connection/checker.h"
#include "comm/connection/diagnostics.h"
#include "comm/identity/identity_table.h"
#include "tests/journeys/process_levels.h"
#include "tests/support/directory/login.h"
#include "tests/support/directory/sample_tree.h"
#include "tests/support/library_fixtures.h"
#include "vtx/vtx.h"

namespace vtx::test {
namespace {

using namespace sample;
using namespace std::chrono_literals;

constexpr int kThreads = 16;
constexpr int kLoginThreads = 8;   // the others act for an identity that they share
constexpr int kIdleContexts = 10;  // per thread, more than a block of the context table in all
constexpr int kRestarts = sizeof(void*) == 4 ? 2 : 3;  // fewer under emulation
constexpr uint32_t kFirstRoom = 1000;
constexpr Verb kWhoAmI = Verb::CheckLoginRestrictions;

struct User {
  const char16_t* name;
  const char* password;
};
constexpr User kUsers[] = {
    {kAdmin, "admin-secret"}, {kAnn, "ann-secret"}, {kBob, "bob-secret"}, {kEve, "eve-secret"}};
constexpr User kSharers[] = {kUsers[1], kUsers[3]};

// Each thread reads an entry of its own, in one of the three partitions.
std::u16string readerName(int thread) {
  constexpr const char16_t* kParents[] = {kTree, kSales, kEast};
  return std::u16string{kParents[thread % 3]} + u"\\CN=Reader" + widen(std::to_string(thread));
}

// The errors of a call to a server that went away or has just come back.
bool restartExplains(int32_t error) {
  switch (error) {
    case ERR_TRANSPORT_FAILURE:
    case ERR_ALL_REFERRALS_FAILED:
    case ERR_REMOTE_FAILURE:
    case ERR_UNREACHABLE_SERVER: return true;
    default: return false;
  }
}

// What each thread has done so far, for the restarts to wait on.
class Progress {
 public:
  using Counts = std::array<uint32_t, kThreads>;

  void record(int thread, bool success) {
    {
      const std::lock_guard lock{mutex_};
      ++(success ? successes_ : failures_)[thread];
    }
    changed_.notify_all();
  }

  Counts successes() const { return snapshot(successes_); }
  Counts failures() const { return snapshot(failures_); }

  // Waits a while for any thread to finish another round; false if none did.
  bool awaitAnyRound(const Counts& since) {
    std::unique_lock lock{mutex_};
    return changed_.wait_for(lock, 1s, [&] { return successes_ != since; });
  }
  // Waits until every thread has succeeded, or failed, once more than in `since`.
  [[nodiscard]] bool awaitSuccesses(const Counts& since) { return await(successes_, since); }
  [[nodiscard]] bool awaitFailures(const Counts& since) { return await(failures_, since); }

 private:
  Counts snapshot(const Counts& counts) const {
    const std::lock_guard lock{mutex_};
    return counts;
  }

  bool await(const Counts& counts, const Counts& since) {
    std::unique_lock lock{mutex_};
    return changed_.wait_for(lock, 60s, [&] {
      for (int thread = 0; thread < kThreads; ++thread)
        if (counts[thread] <= since[thread]) return false;
      return true;
    });
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Counts successes_{};
  Counts failures_{};
};

class ThreadsTest : public LibraryTest {
 protected:
  ThreadsTest() : tree{{.wrq = {.negotiationFlags = kWrqSigning}}} {
    checkerPeriodMs = 2;
    tree.configure(config);
    const auto locked = tree.lock();
    for (int thread = 0; thread < kThreads; ++thread) {
      tree.add(readerName(thread), u"User",
               {textAttribute(u"Surname", {readerName(thread)}),
                numberAttribute(u"Room", kFirstRoom + thread)});
    }
    tree.on(kWhoAmI,
            [](VerbCall& call) { call.reply.chars(narrow(call.connection.state<Client>().name)); });
  }
  ~ThreadsTest() override { checkerPeriodMs = 60'000; }

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(LibraryTest::SetUp());
    for (const User& user : kSharers) {
      ContextHandle& holder = sharedContexts_.emplace_back(newContext());
      ASSERT_EQ(DDCSetContextFlags(holder, CTX_UNICODE, 0), 0);
      ASSERT_EQ(DDCResolveName(holder, RESOLVE_MASTER, user.name), 0);
      ASSERT_EQ(DDCLogin(holder, user.password), 0);
      ASSERT_EQ(DDCGetContextIdentity(holder, &shared_.emplace_back()), 0);
    }
  }

  // The stop also leaves no descriptor or thread behind, once the servers have seen their clients
  // go.
  void TearDown() override {
    for (const ContextHandle holder : sharedContexts_) DDCFreeContext(holder);
    LibraryTest::TearDown();
    for (const DirectoryServer& server : tree.servers())
      EXPECT_THAT(server.violations(), testing::IsEmpty());
    EXPECT_TRUE(eventually([&] {
      return openDescriptors() == before_.descriptors && runningThreads() == before_.threads;
    })) << "before: "
        << before_ << "\nafter: " << Levels{};
  }

  // One round of a thread's work, within a start of its own; the call that failed, or empty.
  std::string round(int thread) {
    if (const int32_t error = DDSInit(module()); error != 0) return note("start", error);
    ContextHandle own = VTX_NO_HANDLE;
    std::string failed;
    if (const int32_t error = DDCCreateContext(module(), &own); error != 0) {
      failed = note("create", error);
    } else {
      failed = work(thread, own);
      DDCFreeContext(own);
    }
    DDSExit();
    return failed;
  }

  std::string work(int thread, ContextHandle own) {
    if (DDCSetContextFlags(own, CTX_UNICODE, 0) != 0) return "flags";
    const bool logsIn = thread < kLoginThreads;
    const User& user = logsIn ? kUsers[thread % std::size(kUsers)] : kSharers[thread % 2];
    if (logsIn) {
      if (const int32_t error = DDCResolveName(own, RESOLVE_MASTER, user.name); error != 0)
        return note("resolve the user", error);
      if (const int32_t error = DDCLogin(own, user.password); error != 0)
        return note("log in", error);
    } else if (const int32_t error = DDCSetContextIdentity(own, shared_[thread % 2]); error != 0) {
      return note("take the shared identity", error);
    }
    const std::u16string reader = readerName(thread);
    if (const int32_t error = DDCResolveName(own, RESOLVE_READABLE, reader.c_str()); error != 0)
      return note("resolve the entry", error);
    if (const int32_t error = DDCAuthenticateConnection(own); error != 0)
      return note("authenticate", error);

    std::string who;
    if (const int32_t error = whoAmI(own, who); error != 0) return note("ask who", error);
    if (who != narrow(user.name)) return unexplained("acts for " + who);

    // A copy of the context shares its connection.
    ContextHandle copy = VTX_NO_HANDLE;
    if (const int32_t error = DDCDuplicateContext(own, &copy); error != 0)
      return note("copy the context", error);
    Values values;
    const int32_t read = DDCReadToCB(copy, nullptr, INFO_VALUES, 512, collect, &values);
    DDCFreeContext(copy);
    if (read != 0) return note("read", read);
    if (values.surname != reader || values.room != kFirstRoom + thread) {
      return unexplained("read " + narrow(values.surname) + " in " + std::to_string(values.room));
    }
    if (logsIn) {
      if (const int32_t error = DDCLogout(own); error != 0) return note("log out", error);
    }
    return {};
  }

  struct Values {
    std::u16string surname;
    uint32_t room = 0;
  };

  static int32_t collect(ContextHandle, const DCVALUE* value, void* user) {
    auto& values = *static_cast<Values*>(user);
    const std::u16string_view attribute = static_cast<const char16_t*>(value->attribute);
    if (attribute == u"Surname") values.surname = static_cast<const char16_t*>(value->value);
    if (attribute == u"Room") values.room = *static_cast<const uint32_t*>(value->value);
    return 0;
  }

  static size_t listedIdentities() {
    size_t count = 0;
    IdentityHandle identity = VTX_NO_HANDLE;
    for (int32_t error = NCOpenFirstIdentity(module(), &identity); error == 0;
         error = NCOpenNextIdentity(&identity)) {
      ++count;
    }
    return count;
  }

  // A listing of the connections runs under no lock, so it may ask after each of them.
  static int32_t checkRecord(const ConnInfoRecord* record, void* /*user*/) {
    EXPECT_EQ(record->type, TRANSPORT_TCP);
    EXPECT_EQ(record->addressLength, ADDRESS_SIZE_PORT_IPV4);
    ConnTableInfo table{};
    return NCConnTableInfo(&table);
  }

  static int32_t whoAmI(ContextHandle handle, std::string& who) {
    std::array<char, 100> reply;
    uint32_t length = 0;
    const int32_t error =
        DDCRequest(handle, number(kWhoAmI), 0, nullptr, reply.size(), &length, reply.data());
    who.assign(reply.data(), error == 0 ? length : 0);
    return error;
  }

  // Counts an error; one that a restart does not explain is a failure of the test.
  std::string note(const std::string& call, int32_t error) {
    const std::string text = call + ": " + std::to_string(error);
    return restartExplains(error) ? count(text) : unexplained(text);
  }

  std::string unexplained(const std::string& text) {
    ADD_FAILURE() << text;
    return count(text);
  }

  std::string count(const std::string& text) {
    const std::lock_guard lock{errorsMutex_};
    ++errors_[text];
    return text;
  }

  SampleTree tree;
  const Levels before_;
  std::vector<ContextHandle> sharedContexts_;
  std::vector<IdentityHandle> shared_;
  std::mutex errorsMutex_;
  std::map<std::string, uint32_t> errors_;
};

TEST_F(ThreadsTest, SharesConnectionsWhileServersRestart) {
  Progress progress;
  std::array<std::string, kThreads> lastRounds;
  {
    std::vector<std::jthread> workers;
    for (int thread = 0; thread < kThreads; ++thread) {
      workers.emplace_back([&, thread](const std::stop_token& stop) {
        // Idle contexts, so that the others find their table growing as they look handles up.
        std::array<ContextHandle, kIdleContexts> idle;
        for (ContextHandle& handle : idle) EXPECT_EQ(DDCCreateContext(module(), &handle), 0);
        while (!stop.stop_requested()) progress.record(thread, round(thread).empty());
        lastRounds[thread] = round(thread);
        for (const ContextHandle handle : idle) DDCFreeContext(handle);
      });
    }
    // Watchdogs reach busy and idle connections alike; the checker answers those between requests.
    std::jthread watchdogs{[&](const std::stop_token& stop) {
      for (Progress::Counts seen{}; !stop.stop_requested(); seen = progress.successes()) {
        if (!progress.awaitAnyRound(seen)) continue;
        for (DirectoryServer& server : tree.servers())
          server.onEachConnection([](WrqConnection& connection) { connection.sendWatchdog(); });
        EXPECT_EQ(NCConnectionInfoToCB(checkRecord, nullptr, -1), 0);
      }
    }};
    for (int restart = 0; restart < kRestarts; ++restart) {
      ASSERT_TRUE(progress.awaitSuccesses(progress.successes())) << "before restart " << restart;
      const Progress::Counts failures = progress.failures();
      for (DirectoryServer& server : tree.servers()) server.stop();
      ASSERT_TRUE(progress.awaitFailures(failures)) << "while down, restart " << restart;
      for (DirectoryServer& server : tree.servers()) server.start();
    }
    ASSERT_TRUE(progress.awaitSuccesses(progress.successes())) << "after the restarts";
  }
  for (int thread = 0; thread < kThreads; ++thread)
    EXPECT_EQ(lastRounds[thread], "") << "thread " << thread << " after the restarts";
  // Every login of the threads has ended, whatever failed in it.
  EXPECT_EQ(listedIdentities(), std::size(kSharers));

  size_t watchdogAnswers = 0;
  for (const DirectoryServer& server : tree.servers())
    watchdogAnswers += server.watchdogAnswers().size();
  EXPECT_GT(watchdogAnswers, 0U);
  const auto total = [](const Progress::Counts& counts) {
    return std::accumulate(counts.begin(), counts.end(), 0U);
  };
  std::cout << total(progress.successes()) << " rounds succeeded, " << total(progress.failures())
            << " failed:\n";
  for (const auto& [error, times] : errors_) std::cout << times << " x " << error << "\n";
}

}  // namespace
}  // namespace vtx::test
