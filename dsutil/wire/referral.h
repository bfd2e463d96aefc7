#pragma once

#include "dsutil/wire/reader.h"
#include "vtx/address.h"

namespace vtx {

// A transport address whose bytes lie elsewhere.
struct AddressView {
  TransportType type = 0;
  ByteView bytes;

  friend bool operator==(const AddressView& a, const AddressView& b) {
    return a.type == b.type && sameBytes(a.bytes, b.bytes);
  }
};

// The addresses of a referral, for a range-based for loop. A referral does not know its size, so
// one from a peer must have come through Reader::referral(). Null has no addresses.
class ReferralAddresses {
 public:
  class Iterator {
   public:
    explicit Iterator(const Referral* referral);

    const AddressView& operator*() const { return current_; }
    Iterator& operator++();
    bool operator==(std::default_sentinel_t /*end*/) const { return done_; }

   private:
    Reader reader_;
    uint32_t left_ = 0;
    AddressView current_;
    bool done_ = false;
  };

  explicit ReferralAddresses(const Referral* referral) : referral_(referral) {}

  uint32_t count() const { return referral_ == nullptr ? 0 : load<uint32_t>(referral_); }
  Iterator begin() const { return Iterator{referral_}; }
  static std::default_sentinel_t end() { return {}; }

 private:
  const Referral* referral_;
};

}  // namespace vtx
