// Identifier octets.
#pragma once

#include <cstdint>

namespace vtx::ber {

constexpr uint8_t kConstructed = 0x20;
constexpr uint8_t kContextSpecific = 0x80;

constexpr uint8_t kBoolean = 0x01;
constexpr uint8_t kInteger = 0x02;
constexpr uint8_t kBitString = 0x03;
constexpr uint8_t kOctetString = 0x04;
constexpr uint8_t kObjectIdentifier = 0x06;
constexpr uint8_t kSequence = kConstructed | 0x10;

// What a definition writes as [number].
constexpr uint8_t primitiveTag(uint8_t number) noexcept { return kContextSpecific | number; }
constexpr uint8_t constructedTag(uint8_t number) noexcept {
  return primitiveTag(number) | kConstructed;
}

}  // namespace vtx::ber
