// Packed address buffers: NCADDRESS records from the front, their bytes from the back.
#pragma once

#include <span>

#include "dsutil/wire/referral.h"
#include "vtx/address.h"

// Adds an address unless one of the `*count` records is the same. `*bytesNeeded` grows even when
// the address does not fit, so that the caller learns how large a buffer to bring.
VTX_API void NCAddAddressToBuffer(TransportType type, uint32_t length, const void* address,
                                  uint32_t tag, uint32_t bufferSize, uint32_t* bytesNeeded,
                                  uint32_t* count, void* buffer);

namespace vtx {

// The tag of an address whose cost is not known.
constexpr uint32_t kNoCost = UINT32_MAX;

inline AddressView addressOf(const NCADDRESS& record) {
  return {record.type, byteView(record.data, record.length)};
}

// Fills someone else's memory, which is aligned for NCADDRESS and may be empty.
class AddressBuffer {
 public:
  AddressBuffer() = default;
  // Goes on after `count` records that the memory holds already, in any order.
  explicit AddressBuffer(ByteSpan memory, uint32_t count = 0);

  // What one address takes.
  static size_t bytesFor(const AddressView& address) {
    return sizeof(NCADDRESS) + address.bytes.size();
  }

  // Skips a duplicate. False when there is no room.
  bool add(const AddressView& address, uint32_t tag);
  bool contains(const AddressView& address) const;

  std::span<NCADDRESS> records() const { return {records_, count_}; }
  uint32_t count() const { return count_; }
  // For the addresses given to add(), whether they fitted or not.
  uint32_t bytesNeeded() const { return bytesNeeded_; }

 private:
  NCADDRESS* records_ = nullptr;
  uint8_t* freeEnd_ = nullptr;
  uint32_t count_ = 0;
  uint32_t bytesNeeded_ = 0;
};

}  // namespace vtx
