// The addresses that a walk may try next, and the order in which it does.
#pragma once

#include <span>

#include "dsutil/memory/owned.h"
#include "dsutil/wire/reader.h"

// A referral array is `referralCount` referrals between `start` and `end`, each padded to 4. A
// malformed one is ERR_REMOTE_FAILURE. The records that these make point into it.
VTX_API int32_t DCCountAddressesInReferralArray(uint32_t referralCount, const uint8_t* start,
                                                const uint8_t* end, uint32_t* count);
// ERR_INSUFFICIENT_BUFFER when it has more than `capacity` addresses.
VTX_API int32_t DCParseReferralArray(uint32_t referralCount, const uint8_t* start,
                                     const uint8_t* end, uint32_t capacity, NCADDRESS* records);
// The caller frees `*records` with DMFree. It is null when there are none, and after an error.
VTX_API int32_t ProcessReferralArray(uint32_t referralCount, const uint8_t* start,
                                     const uint8_t* end, uint32_t* count, NCADDRESS** records,
                                     uint32_t sort);

// Sorts by the costs in the tags, cheapest first.
VTX_API void DCAdjustCostsAndSort(uint32_t count, NCADDRESS* records);

VTX_API void TraceAddressList(uint32_t tag, uint32_t count, const NCADDRESS* records);

namespace vtx {

// Gives each record the cost of reaching it now.
void setCosts(std::span<NCADDRESS> records);

// The addresses of a referral array, which must outlive the list.
class AddressList {
 public:
  enum class Order { AsReceived, ByCost };

  // The list is empty after an error.
  [[nodiscard]] int32_t parse(uint32_t referralCount, ByteView referrals, Order order);

  std::span<NCADDRESS> records() const { return {records_.get(), count_}; }

 private:
  Owned<NCADDRESS[]> records_;
  uint32_t count_ = 0;
};

}  // namespace vtx
