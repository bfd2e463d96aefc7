#include "dclient/core/resolve/walk_pack.h"

#include "dclient/core/context/properties.h"
#include "dclient/core/names/caller_strings.h"

namespace vtx {
namespace {

uint64_t roomForClasses(ContextHandle context, const DCResolverConstraint& constraint) {
  // The padding and the counts that can go with one name.
  constexpr uint32_t kNameOverhead = 12;
  uint64_t room = 0;
  forEachClass(constraint, [&](const void* className, std::span<const void* const> attributes) {
    room += DCCunisize(context, className) + kNameOverhead;
    for (const void* attribute : attributes) room += DCCunisize(context, attribute) + kNameOverhead;
  });
  return room;
}

bool isResolvable(const ESpec& entry) {
  return entry.type == ESPEC_NAME || entry.type == ESPEC_REFERRAL || entry.type == ESPEC_TUNED ||
         entry.type == ESPEC_ENTRY_ID;
}

ESpecName nameOf(const ESpec& entry) {
  if (entry.type == ESPEC_TUNED) return {entry.tuned.delimiters, entry.tuned.name};
  return entry.type == ESPEC_NAME ? entry.named : ESpecName{};
}

}  // namespace
}  // namespace vtx

using namespace vtx;

ConnHandle WALKPACK::connection() const {
  const DContext* record = findContext(context);
  return record != nullptr ? record->connection : VTX_NO_HANDLE;
}

void WALKPACK::aimAt(const ESpec& spec) {
  entry = spec;
  name = nameOf(spec).name;
  treeName[0] = 0;
}

const char16_t* WALKPACK::delimitersOf(const char16_t* text) const {
  const ESpecName given = nameOf(entry);
  return text == given.name ? given.delimiters : nullptr;
}

int32_t WALKPACK::allocateBuffer(uint32_t size) {
  replyLength = 0;
  return buffer.allocate(size + roomForClasses(context, *constraint));
}

int32_t DCInitWalkPack(ContextHandle context, const DCResolverConstraint* constraint,
                       const ESpec* entry, uint32_t bufferSize, WALKPACK** pack) {
  if (constraint == nullptr || entry == nullptr || pack == nullptr)
    return DSMakeError(ERR_INVALID_PARAMETER);
  if (!isResolvable(*entry)) return DSMakeError(ERR_NOT_IMPLEMENTED);
  const bool hinted = entry->type == ESPEC_REFERRAL;
  if (hinted && entry->referred.entry == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);

  Owned<WALKPACK> made = makeOwned<WALKPACK>();
  VTX_TRY(allocated(made));
  made->context = context;
  made->constraint = constraint;
  made->resolveFlags = constraint->flags;
  made->mayUseOtherServers = !hasAny(DCContextFlags(context), CTX_STAY_ON_SERVER);
  made->aimAt(hinted ? *entry->referred.entry : *entry);
  if (hinted) made->hint = entry->referred.referral;
  if (hinted && made->has(kNameToIDFlags)) made->hintedEntry = *entry;
  VTX_TRY(made->allocateBuffer(bufferSize));
  *pack = made.release();
  return 0;
}

void DCFreeWalkPack(WALKPACK* pack) { const Owned<WALKPACK> freed{pack}; }
