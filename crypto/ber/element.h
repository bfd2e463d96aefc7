// One BER element: identifier, length and contents octets.
#pragma once

#include <optional>

#include "dsutil/wire/writer.h"
#include "vtx/ber.h"

namespace vtx::ber {

// The size that the functions without one assume.
constexpr uint32_t kUnbounded = INT32_MAX;

// An element where it lies in the input.
struct KASN1Element {
  uint8_t tag() const { return identifier.front(); }
  // The contents as callers see them, which for a BIT STRING lack the unused-bits octet.
  ByteView value() const;

  ByteView whole;
  ByteView identifier;
  ByteView contents;
};

// Nothing for an element that cannot be decoded.
std::optional<KASN1Element> readElement(Reader& input);
std::optional<KASN1Element> readElement(const void* data, uint32_t size);

// Sets the slot's length, and copies the value if there is room for it.
void copyToSlot(ByteView value, KASN1Slot& slot);

// For an element whose value has `length` octets: its whole size, and all that precedes the value.
uint64_t encodedSize(uint8_t tag, uint64_t length);
Writer& writeHeader(Writer& output, uint8_t tag, uint64_t length);

// The body of an exported encoder: reports the size, and has `writeValue` run only if it fits.
template <class WriteValue>
int32_t encodeInto(void* buffer, uint32_t* size, uint8_t tag, uint64_t length,
                   WriteValue writeValue) {
  const uint64_t needed = encodedSize(tag, length);
  if (needed > UINT32_MAX) return KASN1_INVALID;
  if (buffer != nullptr && needed <= *size) {
    Writer output{buffer, *size};
    writeValue(writeHeader(output, tag, length));
  }
  *size = static_cast<uint32_t>(needed);
  return 0;
}

}  // namespace vtx::ber
