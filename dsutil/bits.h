// Flag words.
#pragma once

#include <cstdint>
#include <span>

namespace vtx {

constexpr bool hasAny(uint32_t flags, uint32_t bits) { return (flags & bits) != 0; }
constexpr bool hasAll(uint32_t flags, uint32_t bits) { return (flags & bits) == bits; }

// `bits` when the condition holds, else none.
constexpr uint32_t bitsIf(bool condition, uint32_t bits) { return condition ? bits : 0; }

// One row of a translation from one flag word to another.
struct FlagMapping {
  uint32_t from;
  uint32_t to;
};

// The `to` bits of every row that has one of its `from` bits in `flags`.
constexpr uint32_t mapFlags(uint32_t flags, std::span<const FlagMapping> table) {
  uint32_t mapped = 0;
  for (const auto& [from, to] : table) mapped |= bitsIf(hasAny(flags, from), to);
  return mapped;
}

}  // namespace vtx
