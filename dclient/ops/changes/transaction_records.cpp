#include "dclient/ops/changes/transaction_records.h"

#include "dclient/core/context/scoped.h"
#include "dclient/ops/changes/change_list.h"
#include "dsutil/names/espec.h"
#include "dsutil/tables/verb.h"

using namespace vtx;

namespace {

struct Carrier {
  uint32_t operation;
  Verb verb;
  uint32_t version;
};

constexpr Carrier kCommit{MOT_COMMIT, Verb::MultiObjectTransaction, 1};
constexpr Carrier kRename{MOT_RENAME, Verb::ModifyRDN, 1};
constexpr Carrier kRemove{MOT_REMOVE, Verb::RemoveEntry, 1};
constexpr Carrier kModify{MOT_MODIFY, Verb::ModifyEntry, 4};
constexpr Carrier kAdd{MOT_ADD, Verb::AddEntry, 5};
constexpr Carrier kCarriers[] = {kCommit, kRename, kRemove, kModify, kAdd};

// Where one record goes.
struct Destination {
  ContextHandle context;
  uint8_t** cursor;
  const uint8_t* limit;
  uint32_t* recordCount;

  template <class Encode>
  int32_t put(const Carrier& carrier, Encode encode) const {
    const ScopedFlags wireForm{context, CTX_ESPEC_ON_WIRE};
    VTX_TRY(writeAt(context, cursor, limit,
                    [&](MessageWriter& writer) { encode(writer.u32(carrier.version)); }));
    ++*recordCount;
    return 0;
  }

  // A record with the front of a list; `writeEntry` gives the fields between its flags and that.
  template <class Encode>
  int32_t putChunk(const Carrier& carrier, uint32_t flags, Encode writeEntry,
                   const ChangeList& list, uint32_t* progress, uint32_t* full) const {
    ChangeList::Chunk chunk;
    const int32_t result = put(carrier, [&](MessageWriter& writer) {
      const Placeholder flagsField = writer.placeholder();
      chunk = list.write(writeEntry(writer));
      flagsField.set(flags | bitsIf(!chunk.last, kMoreChunksFollow));
    });
    if (result != 0 && result != ERR_INSUFFICIENT_BUFFER) return result;
    if (result == 0) *progress += chunk.count;
    *full = result == 0 && chunk.last ? 0 : 1;
    return 0;
  }
};

bool liesWithin(uint32_t progress, uint32_t count, const DCVALUE* items) {
  return progress <= count && (items != nullptr || count == 0);
}

}  // namespace

uint32_t DCMOTVerbToOp(uint32_t verb, uint32_t version) {
  for (const Carrier& carrier : kCarriers) {
    if (number(carrier.verb) == verb && carrier.version == version) return carrier.operation;
  }
  return MOT_UNKNOWN;
}

uint32_t DCMOTOpToVerb(uint32_t operation) {
  for (const Carrier& carrier : kCarriers) {
    if (carrier.operation == operation) return number(carrier.verb);
  }
  return MOT_UNKNOWN;
}

int32_t DCWPutRenameEntry(ContextHandle context, uint8_t** cursor, const uint8_t* limit,
                          uint32_t* recordCount, const DCMOTRenameEntry* entry) {
  if (entry == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  return Destination{context, cursor, limit, recordCount}.put(kRename, [&](MessageWriter& writer) {
    writer.u32(entry->flags).dn(entry->dn).align().rdn(entry->newRDN);
  });
}

int32_t DCWPutRemoveEntry(ContextHandle context, uint8_t** cursor, const uint8_t* limit,
                          uint32_t* recordCount, const DCMOTRemoveEntry* entry) {
  if (entry == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  return Destination{context, cursor, limit, recordCount}.put(
      kRemove, [&](MessageWriter& writer) { writer.u32(entry->flags).dn(entry->dn); });
}

int32_t DCWPutModifyEntry(ContextHandle context, uint8_t** cursor, const uint8_t* limit,
                          uint32_t* recordCount, uint32_t handle, const DCMOTModifyEntry* entry,
                          uint32_t* progress, uint32_t* full) {
  if (entry == nullptr || !liesWithin(*progress, entry->count, entry->changes)) {
    return DSMakeError(ERR_INVALID_PARAMETER);
  }
  *full = 0;
  if (*progress == entry->count) return 0;

  const auto writeEntry = [&](MessageWriter& writer) -> MessageWriter& {
    return writer.u32(handle).dn(entry->dn);
  };
  return Destination{context, cursor, limit, recordCount}.putChunk(
      kModify, entry->flags | modifyFlags(context), writeEntry,
      ChangeList::ofChanges(entry->count - *progress, entry->changes + *progress), progress, full);
}

int32_t DCWPutAddEntry(ContextHandle context, uint8_t** cursor, const uint8_t* limit,
                       uint32_t* recordCount, uint32_t handle, const DCMOTAddEntry* entry,
                       uint32_t* dnPending, uint32_t* progress, uint32_t* full) {
  if (entry == nullptr || !liesWithin(*progress, entry->count, entry->values)) {
    return DSMakeError(ERR_INVALID_PARAMETER);
  }
  ChangeList values = ChangeList::ofValues(entry->count - *progress, entry->values + *progress);
  if (*dnPending != 0) values.leadWithName(SYNTAX_DN, entry->dn);

  const auto writeEntry = [&](MessageWriter& writer) -> MessageWriter& {
    return writer.u32(handle).espec(especOfEntryID(VTX_NO_ID));
  };
  const uint8_t* start = *cursor;
  VTX_TRY((Destination{context, cursor, limit, recordCount}.putChunk(
      kAdd, entry->flags | createFlags(context), writeEntry, values, progress, full)));
  if (*cursor != start) *dnPending = 0;
  return 0;
}
