/*
 * Turns the referral array of a reply into NCADDRESS records, gives them costs and puts them in
 * order. Counting and filling are two walks over the same bytes through forEachAddress:
 * ProcessReferralArray sizes its allocation by the first, fills it by the second, and on request
 * calls setCosts and then DCAdjustCostsAndSort. AddressList owns the result of that call. The cost
 * travels in a record's tag, so costs must be set before a sort means anything.
 */
#include "dclient/core/resolve/address_list.h"

#include <array>

#include "comm/connection/costs.h"
#include "comm/statistics/resolve_times.h"
#include "dsutil/trace/trace.h"
#include "dsutil/wire/referral.h"

namespace vtx {
namespace {

// The first non-zero result of `visit` ends the walk and is returned as it is. A reader that has
// failed ends it too, and becomes ERR_REMOTE_FAILURE.
template <class Visit>
int32_t forEachAddress(uint32_t referralCount, const uint8_t* start, const uint8_t* end,
                       Visit visit) {
  Reader referrals = Reader::between(start, end);
  for (uint32_t left = referralCount; left > 0 && referrals.ok(); --left) {
    for (const AddressView& address : ReferralAddresses{referrals.align().referral()})
      VTX_TRY(visit(address));
  }
  return referrals.errorAs(ERR_REMOTE_FAILURE);
}

// A quicksort of our own, because the order in which it leaves equal costs decides which server a
// client turns to, and that must not depend on the standard library.
class CostSort {
 public:
  explicit CostSort(std::span<NCADDRESS> records) : records_(records) {}

  void run() {
    // An empty range ends the sort, so step() must not hand out an empty half while others are
    // pending. An empty list ends here, before partition() reads its front.
    for (Range range = records_; !range.empty();) range = step(range);
  }

 private:
  using Range = std::span<NCADDRESS>;

  // Where the two scans of a partition met. The pivot lies at `down`.
  struct Meeting {
    size_t up;
    size_t down;
  };

  // With tags 5, 3, 8, 1 the scans stop at 8 and 1 and swap them, then end with `up` at 3 and
  // `down` at 2; the pivot moves to 2, which gives 1, 3, 5, 8. Equal tags change places as well:
  // a, b, c of one cost come out of the whole sort as b, c, a.
  static Meeting partition(Range range) {
    const uint32_t pivot = range.front().tag;
    size_t up = 1;
    size_t down = range.size() - 1;
    while (true) {
      while (up < down && range[up].tag <= pivot) ++up;
      while (down > 0 && range[down].tag > pivot) --down;
      if (down <= up) break;
      std::swap(range[up], range[down]);
    }
    std::swap(range.front(), range[down]);
    return {up, down};
  }

  // Partitions a range, and gives the next one; an empty one at the end.
  Range step(Range range) {
    const auto [up, down] = partition(range);
    if (range.size() <= 2) return depth_ == 0 ? Range{} : pending_[--depth_];
    // With every slot taken, the pending ranges are dropped and the sort starts again on the whole
    // list, which covers them.
    if (depth_ == pending_.size()) {
      depth_ = 0;
      return records_;
    }

    const Range left = range.first(down);
    const Range right = range.subspan(down + 1);
    if (right.size() <= 1) return left;
    // `up` is still 1 only if every other tag is above the pivot; the left half is then empty.
    if (up <= 1) return right;
    // The larger half waits and the smaller goes on, which keeps the number of pending ranges low.
    // `up` stands for the size of the left half, and is that size or one more.
    const bool rightIsLarger = right.size() > up;
    pending_[depth_++] = rightIsLarger ? right : left;
    return rightIsLarger ? left : right;
  }

  Range records_;
  std::array<Range, 17> pending_;
  size_t depth_ = 0;
};

}  // namespace

void setCosts(std::span<NCADDRESS> records) {
  for (NCADDRESS& record : records) {
    // An address that is refused gets the highest cost of all.
    int32_t cost = 0;
    NCGetTransportCost(record.type, record.length, record.data, &cost);
    // The tag is unsigned, so a negative cost sorts behind the others: -1 becomes 4294967295.
    record.tag = static_cast<uint32_t>(cost);
  }
}

int32_t AddressList::parse(uint32_t referralCount, ByteView referrals, Order order) {
  records_.reset();
  return ProcessReferralArray(referralCount, referrals.data(), referrals.data() + referrals.size(),
                              &count_, OutPointer{records_}, order == Order::ByCost);
}

}  // namespace vtx

using namespace vtx;

int32_t DCCountAddressesInReferralArray(uint32_t referralCount, const uint8_t* start,
                                        const uint8_t* end, uint32_t* count) {
  *count = 0;
  return forEachAddress(referralCount, start, end, [&](const AddressView& /*address*/) {
    ++*count;
    return 0;
  });
}

int32_t DCParseReferralArray(uint32_t referralCount, const uint8_t* start, const uint8_t* end,
                             uint32_t capacity, NCADDRESS* records) {
  uint32_t count = 0;
  return forEachAddress(referralCount, start, end, [&](const AddressView& address) {
    // Tested before the write, so `capacity` addresses fit and the next one fails: with room for
    // 2, a third address leaves two filled records and the error.
    if (count == capacity) return DSMakeError(ERR_INSUFFICIENT_BUFFER);
    records[count++] = {.type = address.type,
                        .length = size32(address.bytes),
                        .data = const_cast<uint8_t*>(address.bytes.data())};
    return 0;
  });
}

int32_t ProcessReferralArray(uint32_t referralCount, const uint8_t* start, const uint8_t* end,
                             uint32_t* count, NCADDRESS** records, uint32_t sort) {
  *count = 0;
  *records = nullptr;
  uint32_t found = 0;
  VTX_TRY(DCCountAddressesInReferralArray(referralCount, start, end, &found));
  if (found == 0) return 0;

  Owned<NCADDRESS[]> parsed = makeOwnedArray<NCADDRESS>(found);
  VTX_TRY(allocated(parsed));
  // The outputs are set only after this has succeeded; on an error `parsed` frees the records and
  // the caller keeps 0 and null.
  VTX_TRY(DCParseReferralArray(referralCount, start, end, found, parsed.get()));
  if (sort != 0) {
    setCosts({parsed.get(), found});
    DCAdjustCostsAndSort(found, parsed.get());
  }
  *count = found;
  *records = parsed.release();
  return 0;
}

void DCAdjustCostsAndSort(uint32_t count, NCADDRESS* records) {
  if (count < 2 || records == nullptr) return;
  CostSort{{records, count}}.run();

  if (NCGetARCValue(ARC_MODE) != ARC_MODE_VERBOSE) return;
  trace(TAG_RSLV, "%5CSorted results from DCAdjustCostAndSort follow:");
  for (const NCADDRESS& record : std::span{records, count})
    trace(TAG_RSLV, "%5C%*.*a cost of %d", record.type, record.length, record.data, record.tag);
}

void TraceAddressList(uint32_t tag, uint32_t count, const NCADDRESS* records) {
  for (const NCADDRESS& record : std::span{records, count}) {
    trace(static_cast<TraceTag>(tag), TraceLevel::Detail, "      -> %*.*a %4ld", record.type,
          record.length, record.data, record.tag);
  }
}
