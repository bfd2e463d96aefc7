#include "comm/statistics/interaction_reports.h"

#include <algorithm>

#include "comm/statistics/interaction_table.h"
#include "comm/transport/address_types.h"
#include "dsutil/bits.h"
#include "dsutil/net/port_ip.h"
#include "dsutil/time/clock.h"
#include "dsutil/trace/trace.h"
#include "dsutil/wire/writer.h"
#include "platform/ovp/errors.h"

namespace vtx {
namespace {

constexpr uint32_t kMaxSortedEntries = 50;
constexpr uint32_t kBlockSize = InteractionTable::kBlockSize;

// A position is a block number above the index within that block.
constexpr uint32_t kBlockShift = 16;
constexpr uint32_t blockOf(uint32_t position) { return position >> kBlockShift; }
constexpr uint32_t indexOf(uint32_t position) { return position & ((1U << kBlockShift) - 1); }

constexpr uint32_t positionAfter(uint32_t position) {
  return indexOf(position) + 1 < kBlockSize ? position + 1 : (blockOf(position) + 1) << kBlockShift;
}

const INTERACTION_T& entryAt(uint32_t position) {
  return (*interaction.blocks[blockOf(position)])[indexOf(position)];
}

// The first position from this one on that is in use, or VTX_NO_ID.
uint32_t skipFree(uint32_t position) {
  for (; blockOf(position) < interaction.blockCount; position = positionAfter(position)) {
    if (entryAt(position).inUse) return position;
  }
  return VTX_NO_ID;
}

// A caller's count of 0 sets no limit.
uint32_t limitOf(uint32_t count) { return count == 0 ? UINT32_MAX : count; }

// What turns seconds up into seconds since 1970.
uint32_t calendarOffset() { return TMTime() - TMSecondsUp(); }

NCInteractionInfo describe(const INTERACTION_T& entry, uint32_t offset) {
  NCInteractionInfo info{
      .addressType = entry.addressType,
      .addressLength = GetAddrSize(entry.addressType),
      .lastConnect = entry.lastConnect + offset,
      .lastAttempt = entry.lastAttempt + offset,
      .lastSuccess = entry.lastSuccess + offset,
      .successes = entry.successes,
      .failures = entry.failures,
      .consecutiveFailures = entry.consecutiveFailures,
  };
  SockaddrToPortIPbuf(&entry.address.any, info.address, info.addressLength);
  return info;
}

void putEntry(Writer& report, const NCInteractionInfo& info, uint32_t fields) {
  report.u32(info.addressType).data(byteView(info.address, info.addressLength)).align();
  const std::pair<uint32_t, uint32_t> values[] = {
      {INTERACTION_LAST_CONNECT, info.lastConnect},
      {INTERACTION_LAST_ATTEMPT, info.lastAttempt},
      {INTERACTION_LAST_SUCCESS, info.lastSuccess},
      {INTERACTION_SUCCESSES, info.successes},
      {INTERACTION_FAILURES, info.failures},
      {INTERACTION_CONSECUTIVE_FAILURES, info.consecutiveFailures},
  };
  for (const auto& [field, value] : values) {
    if (hasAny(fields, field)) report.u32(value);
  }
}

// Delivers the count and size of a report. Hosts expect the system layer's code for lack of room.
int32_t finish(const char* kind, const Writer& report, uint32_t entries, uint32_t* count,
               uint32_t* size) {
  *count = report.ok() ? entries : 0;
  *size = report.ok() ? size32(report.written()) : 0;
  if (report.ok()) return 0;
  trace(TAG_CONN, "%s Interaction request failed, err = %E", kind, OVP_ERR_INSUFFICIENT_BUFFER);
  return DSMakeError(OVP_ERR_INSUFFICIENT_BUFFER);
}

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t NCGetInteractionInfo(NCInteractionInfo* records, uint32_t* count) {
  const uint32_t offset = calendarOffset();
  const Lock lock{interaction.lock};
  if (records == nullptr) {
    *count = interaction.entriesInUse;
    return 0;
  }

  *count = std::min(limitOf(*count), interaction.entriesInUse);
  const INTERACTION_T* entry = interaction.latestAttempt;
  for (NCInteractionInfo& record : std::span{records, *count})
    record = describe(*std::exchange(entry, entry->next), offset);
  return 0;
}

int32_t NCGetInteractionTable(uint32_t* count, uint32_t fields, void* buffer, uint32_t* size) {
  NCInteractionInfo latest[kMaxSortedEntries];
  uint32_t entries = std::min(buffer == nullptr ? UINT32_MAX : limitOf(*count), kMaxSortedEntries);
  NCGetInteractionInfo(latest, &entries);
  if (buffer == nullptr) {
    *count = entries;
    return 0;
  }

  Writer report{buffer, *size};
  for (const NCInteractionInfo& info : std::span{latest, entries}) putEntry(report, info, fields);
  return finish("Sorted", report, entries, count, size);
}

int32_t NCReadInteractionTable(uint32_t* position, uint32_t* count, uint32_t fields, void* buffer,
                               uint32_t* size) {
  if (buffer == nullptr || *size < sizeof(uint32_t)) return DSMakeError(OVP_ERR_NO_MEMORY);
  if (blockOf(*position) >= InteractionTable::kMaxBlocks || indexOf(*position) >= kBlockSize)
    return DSMakeError(ERR_INVALID_REQUEST);

  const uint32_t offset = calendarOffset();
  Writer report{buffer, *size};
  uint32_t entries = 0;
  const Lock lock{interaction.lock};
  *position = skipFree(*position);
  for (; *position != VTX_NO_ID && entries < limitOf(*count); ++entries) {
    const size_t entryStart = report.offset();
    if (hasAny(fields, INTERACTION_POSITION)) report.u32(*position);
    putEntry(report, describe(entryAt(*position), offset), fields);
    if (!report.ok()) {
      if (entries != 0) report.rewind(entryStart);
      break;
    }
    *position = skipFree(positionAfter(*position));
  }
  return finish("Read", report, entries, count, size);
}
