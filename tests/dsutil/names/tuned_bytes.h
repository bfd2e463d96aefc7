// Tuned names as a server writes them, for tests that play one.
#pragma once

#include "dsutil/names/tuned_name.h"
#include "tests/support/bytes.h"

namespace vtx::test {

struct StampedRDN {
  std::u16string text;
  uint32_t seconds = 0;
};

// Each RDN with its creation time in seconds.
inline Bytes tunedName(uint16_t type, const std::vector<StampedRDN>& rdns) {
  Bytes name = Bytes{}.u16(0xFFFF).u16(type).u32(rdns.size());
  for (const auto& [text, seconds] : rdns) name.align().words({0, seconds, 0}).string(text);
  return name;
}

}  // namespace vtx::test
