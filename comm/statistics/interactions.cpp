#include "comm/statistics/interactions.h"

#include <algorithm>

#include "comm/statistics/interaction_table.h"
#include "comm/transport/address_types.h"
#include "dsutil/memory/owned.h"
#include "dsutil/net/port_ip.h"
#include "dsutil/time/clock.h"

constinit InteractionTable interaction;

namespace vtx {
namespace {

void unlink(INTERACTION_T& entry) {
  (entry.previous != nullptr ? entry.previous->next : interaction.latestAttempt) = entry.next;
  if (entry.next != nullptr) entry.next->previous = entry.previous;
}

void linkFirst(INTERACTION_T& entry) {
  entry.previous = nullptr;
  entry.next = std::exchange(interaction.latestAttempt, &entry);
  if (entry.next != nullptr) entry.next->previous = &entry;
}

void recordAttempt(INTERACTION_T& entry, uint32_t now) {
  entry.lastAttempt = now;
  unlink(entry);
  linkFirst(entry);
}

void makeFree(INTERACTION_T& entry) {
  entry = {.next = interaction.firstFree};
  interaction.firstFree = &entry;
}

void addBlock() {
  if (interaction.blockCount == InteractionTable::kMaxBlocks) return;
  auto* block = makeOwned<InteractionTable::Block>().release();
  if (block == nullptr) return;
  interaction.blocks[interaction.blockCount++] = block;
  std::for_each(block->rbegin(), block->rend(), makeFree);
}

INTERACTION_T* findEntry(const OVP_AddrBuf_t& address, TransportType type) {
  for (INTERACTION_T* entry = interaction.latestAttempt; entry != nullptr; entry = entry->next) {
    const bool same = AddrTypeToAF(entry->addressType) == AF_INET6
                          ? SameSocketAddress(&entry->address.any, &address.any) == 1
                          : SameAddress(entry->addressType, entry->address.any.sa_data, type,
                                        address.any.sa_data);
    if (same) return entry;
  }
  return nullptr;
}

INTERACTION_T* addEntry(const OVP_AddrBuf_t& address, TransportType type) {
  if (interaction.firstFree == nullptr) addBlock();
  INTERACTION_T* entry = interaction.firstFree;
  if (entry == nullptr) return nullptr;

  interaction.firstFree = entry->next;
  ++interaction.entriesInUse;
  *entry = {.inUse = true, .addressType = type, .address = address};
  entry->address.any.sa_family = AddrTypeToAF(type);
  linkFirst(*entry);
  return entry;
}

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t InteractionInit() { return interaction.lock.create("InteractCritSect"); }

void InteractionExit() {
  for (InteractionTable::Block*& block : interaction.blocks) DMFree(std::exchange(block, nullptr));
  interaction.blockCount = interaction.entriesInUse = 0;
  interaction.firstFree = interaction.latestAttempt = nullptr;
  interaction.lock.destroy();
}

INTERACTION_T* NewServerInteraction(const OVP_AddrBuf_t* address, TransportType type) {
  if (!interaction.lock.exists()) return nullptr;
  const uint32_t now = TMSecondsUp();

  const Lock lock{interaction.lock};
  INTERACTION_T* entry = findEntry(*address, type);
  if (entry == nullptr) entry = addEntry(*address, type);
  if (entry == nullptr) return nullptr;
  ++entry->users;
  recordAttempt(*entry, now);
  return entry;
}

void UpdateTimeStat(INTERACTION_T* entry, int32_t event) {
  if (entry == nullptr) return;
  const uint32_t now = TMSecondsUp();

  const Lock lock{interaction.lock};
  if (event == INTERACTION_CONNECTED) entry->lastConnect = now;
  if (event == INTERACTION_CONNECTED || event == INTERACTION_ANSWERED) {
    entry->lastSuccess = now;
    entry->consecutiveFailures = 0;
    ++entry->successes;
  } else if (event == INTERACTION_FAILED) {
    ++entry->consecutiveFailures;
    ++entry->failures;
  }
  recordAttempt(*entry, now);
}

void UpdateInActiveIntr(INTERACTION_T* entry) {
  if (entry == nullptr) return;
  const Lock lock{interaction.lock};
  --entry->users;
}

int32_t NCClearOldInteractions(uint32_t age) {
  if (age == 0) return 0;
  const uint32_t now = TMSecondsUp();

  const Lock lock{interaction.lock};
  for (INTERACTION_T* next = interaction.latestAttempt; next != nullptr;) {
    INTERACTION_T& entry = *std::exchange(next, next->next);
    if (entry.users != 0 || uint64_t{entry.lastAttempt} + age > now) continue;
    unlink(entry);
    makeFree(entry);
    --interaction.entriesInUse;
  }
  return 0;
}
