// Views of raw bytes, and values stored in them at any alignment.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

namespace vtx {

static_assert(std::endian::native == std::endian::little, "the wire's host order is little-endian");

using ByteView = std::span<const uint8_t>;
using ByteSpan = std::span<uint8_t>;

inline ByteView byteView(const void* data, size_t size) {
  return {static_cast<const uint8_t*>(data), size};
}
inline ByteSpan byteSpan(void* data, size_t size) { return {static_cast<uint8_t*>(data), size}; }

// The size of a container or view as the interface and the wire count it.
template <class Range>
constexpr uint32_t size32(const Range& range) {
  return static_cast<uint32_t>(std::size(range));
}

// `alignment` is a power of two.
constexpr size_t paddingTo(size_t alignment, size_t offset) {
  return (0 - offset) & (alignment - 1);
}
constexpr size_t alignUp(size_t size, size_t alignment) {
  return size + paddingTo(alignment, size);
}

// Unlike memcpy and memcmp, these accept an empty view with a null pointer.
inline void copyBytes(void* target, ByteView source) {
  if (!source.empty()) std::memcpy(target, source.data(), source.size());
}
inline bool sameBytes(ByteView a, ByteView b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

template <class T>
T load(const void* source) {
  T value;
  std::memcpy(&value, source, sizeof value);
  return value;
}

template <class T>
void store(void* target, const T& value) {
  std::memcpy(target, &value, sizeof value);
}

inline uint16_t loadBE16(const void* source) { return __builtin_bswap16(load<uint16_t>(source)); }
inline uint32_t loadBE32(const void* source) { return __builtin_bswap32(load<uint32_t>(source)); }
inline void storeBE16(void* target, uint16_t value) { store(target, __builtin_bswap16(value)); }
inline void storeBE32(void* target, uint32_t value) { store(target, __builtin_bswap32(value)); }

}  // namespace vtx
