#include "comm/transport/address_buffer.h"

#include <algorithm>

namespace vtx {

AddressBuffer::AddressBuffer(ByteSpan memory, uint32_t count)
    : records_(reinterpret_cast<NCADDRESS*>(memory.data())),
      freeEnd_(memory.data() + memory.size()),
      count_(count) {
  for (const NCADDRESS& record : records()) freeEnd_ = std::min(freeEnd_, record.data);
}

bool AddressBuffer::add(const AddressView& address, uint32_t tag) {
  if (contains(address)) return true;
  bytesNeeded_ += static_cast<uint32_t>(bytesFor(address));

  const auto* freeStart = reinterpret_cast<const uint8_t*>(records_ + count_);
  if (freeEnd_ == nullptr || roomBetween(freeStart, freeEnd_) < bytesFor(address)) return false;

  freeEnd_ -= address.bytes.size();
  copyBytes(freeEnd_, address.bytes);
  NCADDRESS& record = records_[count_++];
  record.type = address.type;
  record.tag = tag;
  record.length = size32(address.bytes);
  record.data = freeEnd_;
  return true;
}

bool AddressBuffer::contains(const AddressView& address) const {
  return std::any_of(records_, records_ + count_,
                     [&](const NCADDRESS& record) { return addressOf(record) == address; });
}

}  // namespace vtx

using namespace vtx;

void NCAddAddressToBuffer(TransportType type, uint32_t length, const void* address, uint32_t tag,
                          uint32_t bufferSize, uint32_t* bytesNeeded, uint32_t* count,
                          void* buffer) {
  AddressBuffer addresses{byteSpan(buffer, buffer == nullptr ? 0 : bufferSize), *count};
  addresses.add({type, byteView(address, length)}, tag);
  *bytesNeeded += addresses.bytesNeeded();
  *count = addresses.count();
}
