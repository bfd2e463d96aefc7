// The lists with which a search keeps track of partitions: those still to search, and those that it
// has been to. A null list is an empty one. DNs are in the context's form.
#pragma once

#include "vtx/types.h"

struct SearchReferral {
  uint32_t number;
  void* dn;  // a DMAlloc block; null in a free slot
};

// The slots run on past the end of the struct.
struct SearchReferralList {
  uint32_t capacity;
  SearchReferral slots[1];
};

// A DCReferralCallback that copies the referral into the first free slot of the list whose address
// `list` is.
VTX_API int32_t SearchReferralCB(ContextHandle context, uint32_t number, const void* dn,
                                 void* list);

// The same, but ERR_DUPLICATE_VALUE for a DN that the list holds and ERR_SYSTEM_FAILURE for none.
// It adds nothing to a null list.
VTX_API int32_t UniqueReferral(ContextHandle context, SearchReferralList** list,
                               SearchReferral referral);

// Adds `dn` to the visited partitions unless it is among them. A new list starts with the DN of the
// current entry.
VTX_API int32_t checkDuplicateReferral(ContextHandle context, SearchReferralList** visited,
                                       const void* dn, int32_t* duplicate);

// Hands over what the first used slot holds; zeros when there is none.
VTX_API void RemoveReferralFromList(SearchReferralList* list, SearchReferral* referral);

// Having no context, it traces the DNs as UTF-16.
VTX_API uint32_t GetReferralsCountFromList(SearchReferralList* list);

VTX_API void FreeReferralList(SearchReferralList* list);

namespace vtx {

// GetReferralsCountFromList for DNs in any form.
uint32_t countReferrals(ContextHandle context, SearchReferralList* list);

}  // namespace vtx
