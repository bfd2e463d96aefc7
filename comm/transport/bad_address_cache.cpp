/*
 * Remembers addresses that could not be reached, in one growing buffer of records behind one lock.
 * NCAddAddrToBAC puts an address in, NCAddressIsInBAC looks it up and NCRemoveAddrFromBAC clears a
 * whole host; these act only while the state is BAC_OPEN. The functions call one another with
 * cacheLock held, so the lock must let its owner enter again. Removal only blanks a record; its
 * space comes back when grow copies the remaining ones or NCResetBAC drops the buffer.
 */
#include "comm/transport/bad_address_cache.h"

#include "comm/transport/address_buffer.h"
#include "comm/transport/address_types.h"
#include "comm/transport/local_referral.h"
#include "dsutil/memory/buffer.h"
#include "dsutil/memory/started.h"
#include "dsutil/sync/critical_section.h"
#include "dsutil/sync/sleep.h"
#include "dsutil/time/clock.h"
#include "dsutil/trace/trace.h"

namespace vtx {
namespace {

constexpr uint32_t kGrowthStep = 4096;
constexpr uint32_t kResetIntervalSeconds = 1800;
constexpr int32_t kTraceBatch = 32;

// A port, or the socket at the end of an IPX address.
constexpr size_t kPortSize = sizeof(uint16_t);

struct Cache {
  int32_t state = BAC_OPEN;
  uint32_t resetDeadline = 0;  // seconds up
  Buffer memory;
  // A removed address leaves a record of length 0, so that a walk in progress keeps its place.
  AddressBuffer addresses;
};

// Guards the cache, which is null while the layer is stopped. The local referral's lock may be
// taken under it.
constinit CriticalSection cacheLock;
constinit Started<Cache> cache;

bool isOpen() { return cache && cache->state == BAC_OPEN; }

// Includes the removed records, so callers must skip those of length 0. While the layer is stopped
// the span is empty, and loops over it do nothing.
std::span<NCADDRESS> records() {
  return cache ? cache->addresses.records() : std::span<NCADDRESS>{};
}

// Moves the addresses to a larger buffer, leaving the removed ones behind.
int32_t grow(size_t extraBytes) {
  Buffer memory;
  // With 4096 bytes held and 40 more wanted, the new size is 8192. A failed allocation returns
  // here with the cache unchanged; the old buffer must stay until the loop below has copied its
  // records.
  VTX_TRY(memory.allocate(uint64_t{cache->memory.size()} + alignUp(extraBytes, kGrowthStep)));
  AddressBuffer addresses{memory};
  for (const NCADDRESS& record : records()) {
    if (record.length != 0) addresses.add(addressOf(record), 0);
  }
  cache->memory = std::move(memory);
  cache->addresses = addresses;
  return 0;
}

void add(const AddressView& address) {
  // The first attempt fails when the buffer has no room left. If growing fails as well, the
  // address is dropped without an error.
  if (!cache->addresses.add(address, 0) && grow(AddressBuffer::bytesFor(address)) == 0)
    cache->addresses.add(address, 0);
}

// The bytes that name the machine; empty when the address is too short or of another type.
ByteView hostOf(const AddressView& address) {
  const auto& [type, bytes] = address;
  if (type == TRANSPORT_IPX)
    return bytes.size() > kPortSize ? bytes.first(bytes.size() - kPortSize) : bytes;

  // A TRANSPORT_IP address starts with the host; in the others the port comes first. For a type of
  // size 6, the host is bytes 2 to 5.
  const size_t start = type == TRANSPORT_IP ? 0 : kPortSize;
  const size_t end = type == TRANSPORT_IP ? size_t{ADDRESS_SIZE_IP} : GetAddrSize(type);
  return end == 0 || bytes.size() < end ? ByteView{} : bytes.subspan(start, end - start);
}

bool isOfHost(const NCADDRESS& record, const AddressView& address) {
  const ByteView host = hostOf(address);
  const bool ipx = address.type == TRANSPORT_IPX;
  // An empty host would equal the start of any record, so it must be refused here. This also keeps
  // removed records from matching, as their length 0 is below every host size that gets past this
  // test.
  if (host.empty() || ipx != (record.type == TRANSPORT_IPX)) return false;

  // Records of these types begin with their host, which for TRANSPORT_IP may be of either family.
  if (ipx || record.type == TRANSPORT_IP)
    return record.length >= host.size() && sameBytes(byteView(record.data, host.size()), host);
  return sameBytes(hostOf(addressOf(record)), host);
}

int32_t traceAddress(uint32_t /*index*/, uint32_t /*resetDeadline*/, TransportType type,
                     uint32_t length, const uint8_t* address, void* /*user*/) {
  trace(TAG_CONN, TraceLevel::Detail, "        Address %*.*a", type, length, address);
  return 0;
}

void traceSummary() {
  const Lock lock{cacheLock};
  trace(TAG_CONN, TraceLevel::Detail, "   Bad Address Cache is %s", isOpen() ? "open" : "closed");
  trace(TAG_CONN, TraceLevel::Detail, "        Address Count = %d", size32(records()));
  if (cache && !cache->memory.empty())
    trace(TAG_CONN, TraceLevel::Detail, "        Cache Size = %d", cache->memory.size());
}

}  // namespace

int32_t startBadAddressCache() {
  // The lock comes first and goes last, because the functions below take it before they look
  // whether the cache exists.
  VTX_TRY(cacheLock.create("DS_ncCommonSem"));
  return cache.start();
}

void stopBadAddressCache() {
  cache.stop();
  cacheLock.destroy();
}

}  // namespace vtx

using namespace vtx;

void NCSetDisableBAC(int32_t mode) {
  const Lock lock{cacheLock};
  if (!cache) return;
  if (cache->state == BAC_CLOSE_AT_CONSOLE && mode != BAC_FORCE_OPEN) {
    trace(TAG_CONN, TraceLevel::Detail, "Bad address cache has been disabled at console.");
    return;
  }
  // BAC_FORCE_OPEN is stored as BAC_OPEN, the one state that isOpen accepts. Any other nonzero
  // mode is stored as given and counts as closed.
  cache->state = mode == BAC_FORCE_OPEN ? BAC_OPEN : mode;
  trace(TAG_CONN, TraceLevel::Detail, "Bad address cache is %s", isOpen() ? "open." : "closed.");
}

bool NCBadAddressCacheEnabled() {
  const Lock lock{cacheLock};
  return isOpen();
}

bool NCAddressIsInBAC(TransportType type, uint32_t length, const void* address) {
  if (address == nullptr || length == 0) return false;
  const Lock lock{cacheLock};
  return isOpen() && cache->addresses.contains({type, byteView(address, length)});
}

int32_t NCAddAddrToBAC(TransportType type, uint32_t length, const void* address) {
  if (address == nullptr || length == 0) return 0;
  const Lock lock{cacheLock};
  // A closed cache answers false here too, so isOpen is tested again before anything is added.
  if (NCAddressIsInBAC(type, length, address)) return 0;
  if (isOpen() && !NCIsAddrInLocalReferral(type, length, address))
    add({type, byteView(address, length)});
  trace(TAG_CONN, TraceLevel::Detail, "Total Addresses in bad address cache: %d",
        size32(records()));
  return 0;
}

int32_t NCRemoveAddrFromBAC(TransportType type, uint32_t length, const void* address) {
  const Lock lock{cacheLock};
  if (address == nullptr || !isOpen()) return 0;
  for (NCADDRESS& record : records()) {
    if (isOfHost(record, {type, byteView(address, length)})) record.length = 0;
  }
  return 0;
}

int32_t NCSetLocalServerReferral(const Referral* referral) {
  if (referral == nullptr) return 0;
  // The referral is kept before its hosts are removed. In the opposite order, another thread could
  // add one of the addresses again before NCAddAddrToBAC knew it as local.
  VTX_TRY(keepLocalReferral(referral));
  for (const AddressView& address : ReferralAddresses{referral})
    NCRemoveAddrFromBAC(address.type, size32(address.bytes), address.bytes.data());
  return 0;
}

void NCResetBAC() {
  const Lock lock{cacheLock};
  // The state outlives a reset, so a closed cache stays closed. The other fields return to their
  // defaults, which gives up the buffer.
  if (!cache) return;
  *cache = {.state = cache->state, .resetDeadline = TMSecondsUp() + kResetIntervalSeconds};
  trace(TAG_CONN, TraceLevel::Detail, "Bad address cache has been reset.");
}

void NCResetBACIfNeeded() {
  const Lock lock{cacheLock};
  // A reset at 1000 seconds sets the deadline to 2800, and a call at 2801 is the first to reset
  // again. The initial deadline of 0 has long passed, so the first call after the start normally
  // resets and sets a real one.
  if (cache && cache->resetDeadline < TMSecondsUp()) NCResetBAC();
}

int32_t NCBadAddressCacheToCB(int32_t start, BadAddressCallback callback, void* user,
                              int32_t batch) {
  const Lock lock{cacheLock};
  // Removed records count as visited too. With 70 records and a batch of 32, the lock is released
  // after the 32nd and the 64th, but not after the last.
  int32_t visited = 0;
  // The records are looked up afresh each time: a callback or another thread may have moved them.
  for (uint32_t index = start == -1 ? 0 : start; index < records().size(); ++index) {
    if (const NCADDRESS record = records()[index]; record.length != 0)
      VTX_TRY(callback(index, cache->resetDeadline, record.type, record.length, record.data, user));
    if (++visited == batch && index + 1 < records().size()) {
      visited = 0;
      const Unlocked unlocked{cacheLock};
      SYSleepIfNeeded();
    }
  }
  return 0;
}

// The two steps lock separately, so the count in the summary can differ from the list that
// follows. The count also includes removed records, which the list omits.
void NCPrintClientState() {
  traceSummary();
  NCBadAddressCacheToCB(0, traceAddress, nullptr, kTraceBatch);
}
