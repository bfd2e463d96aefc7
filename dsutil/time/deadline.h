#pragma once

#include <cstdint>

#include "platform/ovp/clock.h"

namespace vtx {

// The end of a wait, on a clock that is never set back. A wait that is interrupted or done in
// several steps goes on with remainingMs().
class Deadline {
 public:
  static Deadline inMs(uint32_t milliseconds) {
    return Deadline{OVP_MillisecondsUp() + milliseconds};
  }

  uint32_t remainingMs() const {
    const uint64_t now = OVP_MillisecondsUp();
    return now < end_ ? static_cast<uint32_t>(end_ - now) : 0;
  }
  bool passed() const { return remainingMs() == 0; }

 private:
  explicit Deadline(uint64_t end) : end_(end) {}

  uint64_t end_;
};

}  // namespace vtx
