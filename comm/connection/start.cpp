#include "comm/connection/start.h"

#include <cstdlib>

#include "comm/connection/checker.h"
#include "comm/connection/clearing.h"
#include "comm/connection/connection_trace.h"
#include "comm/connection/exchange.h"
#include "comm/connection/expiry.h"
#include "comm/connection/table.h"
#include "comm/identity/identity_table.h"
#include "comm/ncbsock/host_process.h"
#include "comm/ncbsock/tls.h"
#include "comm/statistics/interactions.h"
#include "comm/statistics/resolve_times.h"
#include "comm/transport/bad_address_cache.h"
#include "comm/transport/cost_file.h"
#include "comm/transport/protocol_list.h"
#include "comm/transport/socket_counters.h"
#include "crypto/portable/oxk_client_api.h"
#include "dsutil/component.h"
#include "dsutil/host/hooks.h"

namespace vtx {
namespace {

// How the host's task table is to treat the reset of the bad address cache.
constexpr int32_t kResetTaskNumber = -12;
constexpr int32_t kResetTaskFlags = 64;

constexpr uint32_t kMsPerSecond = 1000;
constexpr int kDecimal = 10;

constinit bool started = false;

// The variable gives seconds.
uint32_t configuredForcedTimeoutMs() {
  const char* text = std::getenv("WRQCLIENT_REQ_TIMEOUT");
  if (text == nullptr) return kDefaultForcedTimeoutMs;
  constexpr unsigned long kMostSeconds = INT32_MAX / kMsPerSecond;
  const unsigned long seconds = std::min(std::strtoul(text, nullptr, kDecimal), kMostSeconds);
  return static_cast<uint32_t>(seconds) * kMsPerSecond;
}

int32_t startTransports() {
  VTX_TRY(startTransportParameters());
  resetSocketCounters();
  startProtocolList();
  SetAddrRefCost();
  return 0;
}

void stopTransports() {
  freeAddressCosts();
  stopTransportParameters();
}

void stopResolveTimes() {
  NCTimerCleanup();
  NCFreeResolveTimeListSem();
}

int32_t startTls() {
  DclientDecideIfProcessIsVtxd();
  DclientDecideIfThisIsRKTServer();
  const int32_t error = tlsAvailable() ? CTLSInitialize() : 0;
  if (error != 0) traceConnection("TLS initialise failed. ");
  return error;
}

void stopTls() {
  if (tlsAvailable()) CTLSFinalize();
}

int32_t startConnections() {
  gssProvider = OXKClientAPI::getInstance();
  forcedTimeoutMs = configuredForcedTimeoutMs();
  nextExpiryCheck = 0;
  setIdentityEndHook(NCClearConnectionsOfIdentity);
  return startConnectionTable();
}

template <int32_t (*kStart)()>
constexpr Component component(void (*stop)()) {
  return {[](OVP_ModHandle_t*) { return kStart(); }, stop};
}

constexpr std::array kComponents{
    component<startTransports>(stopTransports),
    component<NCAllocResolveTimeListSem>(stopResolveTimes),
    component<startTls>(stopTls),
    component<InteractionInit>(InteractionExit),
    component<startConnections>(stopConnectionTable),
    component<NCInitPlatform>(stopChecker),
};

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t _NCInit(OVP_ModHandle_t* module) {
  if (started) return 0;
  VTX_TRY(startComponents(kComponents, module));
  BKRegisterTaskInfo([](void*) { NCResetBAC(); }, "NCResetBAC", kResetTaskNumber, kResetTaskFlags);
  started = true;
  return 0;
}

void _NCExit() {
  if (std::exchange(started, false)) stopComponents(kComponents);
}
