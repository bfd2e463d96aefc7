#include "dclient/ops/search/referral_list.h"

#include <algorithm>

#include "dclient/core/context/properties.h"
#include "dclient/core/names/caller_strings.h"
#include "dclient/core/server/entry_info.h"
#include "dclient/ops/search/traced_name.h"
#include "dsutil/names/tuned_name.h"
#include "dsutil/trace/trace.h"

using namespace vtx;

namespace {

constexpr uint32_t kGrowth = 32;

// Zeros after each DN end it as UTF-16 too, should a callback change the context's form.
constexpr uint32_t kNamePadding = sizeof(char16_t);

std::span<SearchReferral> slotsOf(SearchReferralList* list) {
  if (list == nullptr) return {};
  return {static_cast<SearchReferral*>(list->slots), list->capacity};
}

bool isUsed(const SearchReferral& slot) { return slot.dn != nullptr; }

int32_t grow(SearchReferralList*& list) {
  const std::span<SearchReferral> old = slotsOf(list);
  const uint32_t capacity = size32(old) + kGrowth;
  auto* larger = static_cast<SearchReferralList*>(
      allocate(sizeof(SearchReferralList) + uint64_t{capacity} * sizeof(SearchReferral)));
  VTX_TRY(allocated(larger));
  larger->capacity = capacity;
  const std::span<SearchReferral> slots = slotsOf(larger);
  std::fill(std::copy(old.begin(), old.end(), slots.begin()), slots.end(), SearchReferral{});
  DMFree(std::exchange(list, larger));
  return 0;
}

int32_t add(ContextHandle context, SearchReferralList*& list, uint32_t number, const void* dn) {
  if (dn == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  uint32_t size = 0;
  VTX_TRY(withForm(context, [&](const CallerForm& form) { size = form.sizeOfDN(dn); }));
  Owned<uint8_t[]> copy = makeOwnedArray<uint8_t>(size + kNamePadding);
  VTX_TRY(allocated(copy));
  copyBytes(copy.get(), byteView(dn, size));

  const std::span<SearchReferral> slots = slotsOf(list);
  const auto index =
      static_cast<size_t>(std::find_if_not(slots.begin(), slots.end(), isUsed) - slots.begin());
  if (index == slots.size()) VTX_TRY(grow(list));
  slotsOf(list)[index] = {number, copy.release()};
  return 0;
}

// A tuned name is not text, and has zeros long before its end.
bool holds(ContextHandle context, SearchReferralList* list, const void* dn) {
  const bool tuned = hasAny(DCContextFlags(context), CTX_UNICODE) && IsTunedName(dn, nullptr) != 0;
  const auto bytesOf = [](const void* name) { return byteView(name, SizeOfDN(name)); };
  return std::ranges::any_of(slotsOf(list), [&](const SearchReferral& slot) {
    if (!isUsed(slot)) return false;
    return tuned ? sameBytes(bytesOf(slot.dn), bytesOf(dn)) : DCCstricmp(context, slot.dn, dn) == 0;
  });
}

int32_t addCurrentEntry(ContextHandle context, SearchReferralList*& list) {
  struct {
    const void* dn;
    AnyDN room;
  } entry;
  VTX_TRY(DCGetEntryInfo(context, ENTRY_DN, sizeof entry, &entry));
  return add(context, list, 0, entry.dn);
}

}  // namespace

uint32_t vtx::countReferrals(ContextHandle context, SearchReferralList* list) {
  uint32_t count = 0;
  for (const SearchReferral& slot : slotsOf(list)) {
    if (!isUsed(slot)) continue;
    ++count;
    if (tracing()) {
      trace(TAG_VCLN, TraceLevel::Detail, "GetReferralsCountFromList: Counting referral %U",
            TracedName{context, slot.dn}.text());
    }
  }
  return count;
}

int32_t SearchReferralCB(ContextHandle context, uint32_t number, const void* dn, void* list) {
  if (list == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  SearchReferralList*& referrals = *static_cast<SearchReferralList**>(list);
  const uint32_t before = size32(slotsOf(referrals));
  VTX_TRY(add(context, referrals, number, dn));
  if (tracing() && before != 0 && referrals->capacity != before) {
    trace(TAG_VCLN, TraceLevel::Detail,
          "SearchReferralCB: Stored referral %U, Total referrals %u\n",
          TracedName{context, dn}.text(), before + 1);
  }
  return 0;
}

int32_t UniqueReferral(ContextHandle context, SearchReferralList** list, SearchReferral referral) {
  if (!isUsed(referral)) return DSMakeError(ERR_SYSTEM_FAILURE);
  if (list == nullptr || *list == nullptr) return 0;
  if (holds(context, *list, referral.dn)) return DSMakeError(ERR_DUPLICATE_VALUE);
  return SearchReferralCB(context, referral.number, referral.dn, list);
}

int32_t checkDuplicateReferral(ContextHandle context, SearchReferralList** visited, const void* dn,
                               int32_t* duplicate) {
  if (visited == nullptr || dn == nullptr || duplicate == nullptr) {
    return DSMakeError(ERR_INVALID_PARAMETER);
  }
  *duplicate = 0;
  if (*visited == nullptr) VTX_TRY(addCurrentEntry(context, *visited));
  if (!holds(context, *visited, dn)) return add(context, *visited, 0, dn);
  *duplicate = 1;
  return 0;
}

void RemoveReferralFromList(SearchReferralList* list, SearchReferral* referral) {
  if (referral == nullptr) return;
  const std::span<SearchReferral> slots = slotsOf(list);
  const auto first = std::find_if(slots.begin(), slots.end(), isUsed);
  *referral = first != slots.end() ? std::exchange(*first, {}) : SearchReferral{};
}

uint32_t GetReferralsCountFromList(SearchReferralList* list) {
  return countReferrals(VTX_NO_HANDLE, list);
}

void FreeReferralList(SearchReferralList* list) {
  for (const SearchReferral& slot : slotsOf(list)) DMFree(slot.dn);
  DMFree(list);
}
