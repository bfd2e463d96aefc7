#include "comm/discovery/advertising/advertising.h"

#include <atomic>

#include "comm/discovery/advertising/advertisement.h"
#include "comm/discovery/advertising/referrals.h"
#include "comm/discovery/advertising/sap_name.h"
#include "comm/discovery/advertising/settings.h"
#include "comm/discovery/rnr.h"
#include "dsutil/host/hooks.h"
#include "dsutil/memory/started.h"
#include "dsutil/names/translate.h"
#include "dsutil/scope_exit.h"
#include "dsutil/sync/critical_section.h"
#include "dsutil/text/transcode.h"
#include "dsutil/text/unicode_string.h"
#include "dsutil/trace/trace.h"

uint32_t AdverRetries = 5;
uint32_t AdverThrashDelay = 15;
uint32_t minFaultRetryDelay = 60;
uint32_t FaultRetryDelay = 60;
uint32_t lifetime = vtx::kDefaultRegistrationSeconds;
uint32_t DoLDAP = 1;

namespace vtx {
namespace {

// How the host knows the task.
constexpr int32_t kTaskNumber = -13;
constexpr int32_t kTaskFlags = 64;

constexpr uint32_t kMaxLocalServerNameLength = 255;

// Escapes can make a name twice as long.
using TranslatedDN = std::array<char16_t, 2 * VTX_MAX_DN_LENGTH + 1>;

// Held for a whole run of the task, and guards the delays that a run changes. The advertising lock,
// rnrLock and slpLock may be taken under it.
constinit Mutex runLock;

// Guards the advertisement, which is null while advertising is not started. It is never held
// during a call to SLP or to the host's scheduler.
constinit CriticalSection advertisingLock;
constinit Started<Advertisement> advertisement;

constinit std::atomic<bool> stopping{false};

// What a change needs before it may look at its arguments.
int32_t checkRunning() {
  return stopping || !advertisingLock.exists() ? DSMakeError(ERR_OS_ERROR) : 0;
}

template <class Change>
int32_t applyChange(Change change) {
  bool changed = false;
  {
    const Lock lock{advertisingLock};
    VTX_TRY(checkRunning());
    VTX_TRY(change(*advertisement, changed));
  }
  if (changed) RNRReschedule();
  return 0;
}

int32_t addPartition(Vector<Service>& partitions, const char16_t* dn, const Referral* referral) {
  TranslatedDN name;
  if (dn == nullptr || translateDN(dn, nullptr, name, TypelessDotDelims) != 0) name[0] = 0;
  Service partition{SERVICE_DIRECTORY, copyText(name.data())};
  VTX_TRY(allocated(partition.name));
  VTX_TRY(filterReferral(referral, partition.referral));
  return partitions.push(std::move(partition));
}

// The leaf of a full name in the dot notation.
std::u16string_view firstRDN(const char16_t* dn) {
  if (*dn == 0) return {};
  const Notation dots{TypelessDotDelims};
  const char16_t* end = FindDelimiterInString(dn + 1, dots.escape(), dots.separator());
  return end != nullptr ? std::u16string_view{dn + 1, end} : dn + 1;
}

void tellHostServerName(const char16_t* dn) {
  std::array<char, kMaxLocalServerNameLength + 1> local{};
  if (unis2locs(local.data(), dn, kMaxLocalServerNameLength) > 0) DHSetServerName(local.data());
}

// Registers or deregisters one service; false when that fails.
bool tellSlp(bool registering, ServiceKind kind, const char16_t* name, const Referral* referral) {
  constexpr const char* kKindNames[] = {"KRTL", "LDAP", "Bindery"};
  const bool dotted = kind == SERVICE_DIRECTORY && *name == u'.';
  const int32_t error = RNRAdvertiseThruSLP(kind, registering, referral, dotted ? name + 1 : name);
  trace(TAG_SAPM, "%s advertising %s (%U) via SLP %E.", registering ? "Start" : "Stop",
        kKindNames[kind], name, error);
  return error == 0;
}

// Needs the advertising lock, and lets go of it for each call to SLP. Changes may then lengthen and
// move the list, but only a run frees what an entry points to.
bool runWithdrawals(Vector<Service>& withdrawals) {
  bool allDone = true;
  // NOLINTNEXTLINE(modernize-loop-convert)
  for (size_t index = 0; index < withdrawals.size(); ++index) {
    if (withdrawals[index].attemptsLeft == 0) continue;
    const ServiceKind kind = withdrawals[index].kind;
    const char16_t* name = withdrawals[index].name.get();
    const Referral* referral = withdrawals[index].referral.get();
    const bool done = [&] {
      const Unlocked unlocked{advertisingLock};
      return tellSlp(false, kind, name, referral);
    }();
    uint32_t& attemptsLeft = withdrawals[index].attemptsLeft;
    attemptsLeft = done ? 0 : attemptsLeft - 1;
    allDone &= done;
  }
  withdrawals.eraseIf([](const Service& service) { return service.attemptsLeft == 0; });
  return allDone;
}

// A withdrawal that is tried again could take back a new registration of the same name, so nothing
// is registered until all are done.
bool runPasses() {
  Vector<Service> services;
  {
    const Lock lock{advertisingLock};
    if (!runWithdrawals(advertisement->withdrawals())) return false;
    if (!stopping && advertisement->announce(services) != 0) return false;
  }
  bool allDone = true;
  for (const Service& service : services)
    allDone &= tellSlp(true, service.kind, service.name.get(), service.referral.get());
  return allDone;
}

void scheduleNextRun(bool succeeded) {
  if (succeeded) FaultRetryDelay = minFaultRetryDelay;
  if (stopping) return;
  lifetime = registrationSeconds();
  BKScheduleTask(succeeded ? lifetime : FaultRetryDelay, RNRAdvertise, nullptr);
  if (!succeeded) FaultRetryDelay = std::min(2 * FaultRetryDelay, lifetime);
}

void release() {
  const Lock lock{runLock};
  advertisement.stop();
  stopSapName();
  advertisingLock.destroy();
  NSRNRExit();
}

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t SAInit(OVP_ModHandle_t* /*module*/) {
  if (advertisement) return 0;
  VTX_TRY(NSRNRInit(0));
  ScopeExit undo{release};
  VTX_TRY(advertisingLock.create("DS_partSaSyncPrimv"));
  VTX_TRY(startSapName());
  VTX_TRY(advertisement.start());
  VTX_TRY(BKRegisterTaskInfo(RNRAdvertise, "RNRAdvertise", kTaskNumber, kTaskFlags));
  stopping = false;
  undo.dismiss();
  return 0;
}

void SAExit() {
  if (!advertisement) return;
  stopping = true;
  BKCancelTask(RNRAdvertise, 0);

  const Lock run{runLock};
  {
    const Lock lock{advertisingLock};
    advertisement->withdrawEverything();
  }
  RNRAdvertise(nullptr);
  release();
}

int32_t SAPAdvertiseAddresses(const Referral* referral) {
  VTX_TRY(checkRunning());
  std::array<char16_t, kMaxUrlAddressUnits> ldapName{};
  const int32_t error = GetLDAPHostName(referral, ldapName.data());
  if (error != 0 && error != ERR_INVALID_TRANSPORT) return error;

  Owned<Referral> filtered;
  VTX_TRY(filterReferral(referral, filtered));
  VTX_TRY(applyChange([&](Advertisement& offer, bool& changed) {
    return offer.setAddresses(ldapName.data(), std::move(filtered), changed);
  }));
  setSapNameAddress(referral);
  return 0;
}

int32_t SAPSetBinderyState(int32_t on) {
  VTX_TRY(checkRunning());
  return applyChange(
      [&](Advertisement& offer, bool& changed) { return offer.setBindery(on != 0, changed); });
}

int32_t SAPSetServerName(const char16_t* dn) {
  VTX_TRY(checkRunning());
  TranslatedDN name{};
  if (dn != nullptr) VTX_TRY(translateDN(dn, nullptr, name, TypelessDotDelims));
  VTX_TRY(applyChange([&](Advertisement& offer, bool& changed) {
    return offer.setServerName(firstRDN(name.data()), changed);
  }));
  tellHostServerName(name.data());
  return 0;
}

int32_t SAPAdvertiseReplicas(uint32_t count, const char16_t* const* names,
                             const Referral* const* referrals) {
  VTX_TRY(checkRunning());
  Vector<Service> partitions;
  for (uint32_t index = 0; index < count; ++index)
    VTX_TRY(addPartition(partitions, names[index], referrals[index]));
  return applyChange([&](Advertisement& offer, bool& changed) {
    return offer.setPartitions(std::move(partitions), changed);
  });
}

void RNRAdvertise(void* /*unused*/) {
  const Lock run{runLock};
  if (advertisement) scheduleNextRun(runPasses());
}

void RNRReschedule() {
  BKCancelTask(RNRAdvertise, 0);
  if (!stopping && DSUnloading() == 0 && DSAgentClosing() == 0)
    BKScheduleTask(AdverThrashDelay, RNRAdvertise, nullptr);
}
