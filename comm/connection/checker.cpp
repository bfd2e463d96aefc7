#include "comm/connection/checker.h"

#include <csignal>

#include "comm/connection/connection_trace.h"
#include "comm/connection/exchange.h"
#include "comm/connection/expiry.h"
#include "comm/connection/idle_traffic.h"
#include "comm/connection/table.h"
#include "comm/transport/bad_address_cache.h"
#include "dsutil/host/hooks.h"
#include "dsutil/time/clock.h"

namespace vtx {
namespace {

constexpr uint32_t kPeriodSeconds = 60;
constexpr uint32_t kMsPerSecond = 1000;

struct CheckerThread {
  pthread_t handle{};
  pid_t process = 0;  // where the thread runs; 0 when it does not
  Mutex mutex;        // guards only the wait; no lock is taken under it
  Condition wake;
};

constinit CheckerThread checker;
constinit TPWork NCCheckerEvent{};

bool mustStop() { return shuttingDown || DSUnloading(); }

// False when the thread is to end.
bool awaitNextPass() {
  const Lock lock{checker.mutex};
  const Deadline next = Deadline::inMs(checkerPeriodMs);
  while (!mustStop() && !next.passed()) checker.wake.wait(checker.mutex, next);
  return !mustStop();
}

// False when the server has gone.
bool serve(CONNECTION& connection) {
  if (connection.isLocalOnly() || connection.has(CONN_UNUSABLE)) return true;
  if (CheckDataSocket(&connection) != 0) return false;
  return !connection.broadcastWaiting || GetBroadcastMessage(&connection) == 0;
}

void removeIfAbandoned(int32_t index, const CONNECTION& connection) {
  ConnectionRef removed;
  const Lock lock{NCConnSem};
  if (connectionAt(index) != &connection || connection.holders.held()) return;
  removed = removeConnection(index);
  traceConnection(" %s %*.*a %s connection %d cleaned-up %E",
                  connection.has(CONN_LOCAL) ? "local" : "remote", connection.address(),
                  connection.has(CONN_BROKEN) ? "broken" : "not connected", connection.serverNumber,
                  0);
}

void check(int32_t index, CONNECTION& connection) {
  const TryLock idle{connection.lock};
  if (!idle) return;
  if (!serve(connection)) {
    traceConnection("NCCheckSpecialPackets: marking connection %d as broken %*.*a ", index,
                    connection.address());
    connection.markBroken();
    traceConnection("connection terminated %ld", connection.serverNumber);
  }
  if (connection.has(CONN_UNUSABLE)) removeIfAbandoned(index, connection);
}

// The thread inherits a mask that leaves every signal to the application's own threads.
int32_t startThread() {
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  const int error = pthread_create(&checker.handle, nullptr, NCCheckSpecialPackets, nullptr);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (error != 0) return DSMakeError(ERR_SYSTEM_FAILURE);
  checker.process = getpid();
  return 0;
}

void joinThread() {
  {
    const Lock lock{checker.mutex};
    checker.wake.notifyAll();
  }
  pthread_join(checker.handle, nullptr);
}

}  // namespace

constinit std::atomic<uint32_t> checkerPeriodMs{kPeriodSeconds * kMsPerSecond};

void checkConnections() {
  const Lock lock{NCConnSem};
  for (int32_t index = 0; index < tableSize() && !mustStop(); ++index) {
    if (connectionAt(index) == nullptr) continue;
    ConnectionRef connection = pin(*connectionAt(index));
    const Unlocked unlocked{NCConnSem};
    check(index, *connection);
    connection.reset();
  }
}

void stopChecker() {
  shuttingDown = true;
  NCExitPlatform();
  if (checker.process == getpid()) {
    joinThread();
  } else if (checker.process != 0) {
    // A forked child has the sockets but not the thread. The connections are still the parent's.
    forEachConnection([](CONNECTION& connection) { connection.markBroken(); });
  }
  // Afresh, for in a child the mutex and the condition still know of the thread.
  std::construct_at(&checker);
}

}  // namespace vtx

using namespace vtx;

int32_t NCInitPlatform() {
  shuttingDown = false;
  if (checker.process == 0) VTX_TRY(startThread());
  NCCheckerEvent = {.intervalSeconds = kPeriodSeconds, .handler = NCCheckerEventHandler};
  TPScheduleWork(&NCCheckerEvent);
  return 0;
}

void NCExitPlatform() { TPCancelWork(&NCCheckerEvent); }

void NCCheckerEventHandler(TPWork* item) {
  if (nextExpiryCheck < TMSecondsUp()) NCTimeoutConnections();
  NCResetBACIfNeeded();
  item->intervalSeconds = kPeriodSeconds;
  if (!shuttingDown) TPScheduleWork(item);
}

// The table is empty when the thread starts, so it begins with the pause.
void* NCCheckSpecialPackets(void* /*unused*/) {
  while (awaitNextPass()) checkConnections();
  return nullptr;
}
