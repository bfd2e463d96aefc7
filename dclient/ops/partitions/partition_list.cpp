#include "dclient/ops/partitions/partition_list.h"

#include "dclient/core/context/properties.h"
#include "dclient/core/names/caller_form.h"
#include "dclient/ops/paging/continued_read.h"
#include "dclient/ops/paging/page_size.h"
#include "dclient/ops/paging/paged_read.h"

using namespace vtx;

namespace {

constexpr uint32_t kListVersion = 1;
// This one also names a partition, so that the server need not list the others.
constexpr uint32_t kOneVersion = 2;

constexpr NameFormBits kNameForm{.tuned = 0x10, .text = 0x4};
constexpr FlagMapping kOptions[] = {
    {PARTITIONS_OPTION_1, 0x2}, {PARTITIONS_OPTION_2, 0x20}, {PARTITIONS_OPTION_3, 0x40}};

enum class Kind { Number, Boolean, TimeStamp, DN };

struct Field {
  uint32_t bit;
  Kind kind;
};

constexpr Field kFields[] = {
    {PARTITION_ROOT_ID, Kind::Number},       {PARTITION_NUMBER_1, Kind::Number},
    {PARTITION_TIME_STAMP, Kind::TimeStamp}, {PARTITION_NUMBER_2, Kind::Number},
    {PARTITION_NUMBER_3, Kind::Number},      {PARTITION_DN, Kind::DN},
    {PARTITION_NUMBER_4, Kind::Number},      {PARTITION_BOOLEAN, Kind::Boolean},
    {PARTITION_NUMBER_5, Kind::Number},
};

// Room for the record of any one partition.
struct alignas(void*) AnyPartition : std::array<uint8_t, 64 + VTX_TUNED_NAME_SIZE> {};

// Reads a field that was sent, and stores one that is wanted.
void decodeField(Reader& reply, Kind kind, bool sent, bool wanted, ResultArea& area) {
  const auto keep = [&](const auto& value) {
    if (wanted) area.append(value);
  };
  if (sent) reply.align();
  switch (kind) {
    case Kind::Number: keep(sent ? reply.u32() : 0U); break;
    case Kind::Boolean: keep(uint32_t{sent && reply.boolean()}); break;
    case Kind::TimeStamp: keep(sent ? reply.timeStamp() : TIMESTAMP{}); break;
    case Kind::DN:
      if (sent && !wanted) reply.data();
      keep(sent && wanted ? area.dn(reply) : nullptr);
      break;
  }
}

int32_t storePartition(Reader& reply, uint32_t mask, ResultArea& area) {
  const uint32_t returned = reply.align().u32();
  if (hasAny(mask, PARTITION_RETURNED_FIELDS)) area.append(returned & mask);
  for (const auto& [bit, kind] : kFields)
    decodeField(reply, kind, hasAny(returned, bit), hasAny(mask, bit), area);
  if (hasAny(mask, PARTITION_DN)) area.slot(0, alignof(void*));
  return area.result(reply, ERR_INVALID_RESPONSE);
}

bool isRootedAt(Reader partition, uint32_t entryID) {
  return hasAny(partition.align().u32(), PARTITION_ROOT_ID) && partition.u32() == entryID &&
         partition.ok();
}

int32_t askForPage(Request& request, uint32_t version, uint32_t options, uint32_t iteration,
                   uint32_t mask) {
  const uint32_t flags = nameFormFlags(request.context(), kNameForm) | mapFlags(options, kOptions);
  request.version(version).u32(flags).u32(iteration).u32(mask | PARTITION_RETURNED_FIELDS);
  if (version == kOneVersion) request.entryID();
  return request.send();
}

// What follows the iteration handle: the server's name, and the number of partitions.
uint32_t openPage(ContextHandle context, Reader& reply, void* serverDN) {
  if (serverDN != nullptr) {
    reply.check(readDN(context, reply, byteSpan(serverDN, VTX_TUNED_NAME_SIZE)));
  } else {
    reply.data();
  }
  return reply.align().count(sizeof(uint32_t));
}

}  // namespace

int32_t DCListPartitionsToCB(ContextHandle context, uint32_t options, uint32_t mask,
                             DCPartitionListCallback callback, void* user) {
  if (callback == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  AnyDN serverDN;
  AnyPartition record;
  return readAllPages(
      context, Verb::ListPartitions, kListPageSize,
      [&](Request& request, uint32_t iteration) {
        return askForPage(request, kListVersion, options, iteration, mask);
      },
      [&](Reader& reply) { return openPage(context, reply, serverDN.data()); },
      [&](Reader& reply) {
        ResultArea area{context, record};
        VTX_TRY(storePartition(reply, mask, area));
        return callback(context, serverDN.data(), record.data(), user);
      });
}

int32_t DCListPartitionsToBuffer(ContextHandle context, uint32_t options, uint32_t mask,
                                 uint32_t bufferSize, void* buffer, uint32_t* count,
                                 void* serverDN) {
  return ContinuedRead{context, Verb::ListPartitions, kListPageSize}.fill(
      bufferSize, buffer, count,
      [&](Request& request, uint32_t iteration) {
        return askForPage(request, kListVersion, options, iteration, mask);
      },
      [&](Reader& reply) { return openPage(context, reply, serverDN); },
      [&](Reader& reply, ResultArea& area) { return storePartition(reply, mask, area); });
}

int32_t DCGetPartitionInfo(ContextHandle context, uint32_t mask, uint32_t bufferSize, void* buffer,
                           void* serverDN) {
  if (buffer == nullptr && bufferSize != 0) return DSMakeError(ERR_INVALID_PARAMETER);
  uint32_t version = kOneVersion;
  const auto ask = [&](Request& request, uint32_t iteration) {
    const auto attempt = [&] {
      return askForPage(request, version, PARTITIONS_OPTION_1, iteration, mask | PARTITION_ROOT_ID);
    };
    const int32_t result = attempt();
    const bool fallsBack =
        result == ERR_INVALID_API_VERSION && std::exchange(version, kListVersion) == kOneVersion;
    return fallsBack ? attempt() : result;
  };

  bool found = false;
  ResultArea area{context, buffer, bufferSize};
  const int32_t error = readAllPages(
      context, Verb::ListPartitions, kListPageSize, ask,
      [&](Reader& reply) { return openPage(context, reply, serverDN); },
      [&](Reader& reply) -> int32_t {
        const bool wanted = isRootedAt(reply, DCContextEntryID(context));
        VTX_TRY(storePartition(reply, wanted ? mask : 0, area));
        found = wanted;
        return found ? ERR_CALLBACK_CANCELLED : 0;
      });
  if (found) return 0;
  return error != 0 ? error : DSMakeError(ERR_NO_SUCH_PARTITION);
}
