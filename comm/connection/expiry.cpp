#include "comm/connection/expiry.h"

#include "comm/connection/connection_trace.h"
#include "comm/connection/table.h"
#include "dsutil/time/clock.h"

namespace vtx {
namespace {

constexpr uint32_t kLongestCheckInterval = 1800;
// An expired connection that has to stay is looked at this often within its interval.
constexpr uint32_t kRechecksPerInterval = 4;

void checkNoLaterThan(uint64_t second) {
  if (second < nextExpiryCheck) nextExpiryCheck = static_cast<uint32_t>(second);
}

}  // namespace

constinit std::atomic<uint32_t> nextExpiryCheck{0};

}  // namespace vtx

using namespace vtx;

void CONNECTION::setExpirationInterval(uint32_t seconds) {
  expirationInterval = seconds;
  checkNoLaterThan(uint64_t{TMSecondsUp()} + getExpirationInterval());
}

void NCTimeoutConnections() {
  const uint64_t now = TMSecondsUp();
  {
    const Lock lock{NCConnSem};
    nextExpiryCheck = static_cast<uint32_t>(now + kLongestCheckInterval);
  }
  sweepConnections([&](const CONNECTION& connection) {
    const uint32_t interval = connection.getExpirationInterval();
    const uint64_t expiry = uint64_t{connection.lastAccess} + interval;
    if (expiry <= now && !connection.holders.held() && !connection.has(CONN_MONITORED)) {
      traceConnection("connection timed out");
      return true;
    }
    checkNoLaterThan(expiry > now ? expiry : now + interval / kRechecksPerInterval);
    return false;
  });
}
