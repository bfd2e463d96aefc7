#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace vtx {

// The latest response samples of a connection. One thread at a time adds; any may read.
class ResponseRing {
 public:
  void add(uint32_t sample) {
    last_ = (last_ + 1) % kSamples;
    samples_[last_] = sample;
  }

  // Samples not taken yet count as 0.
  uint32_t mean() const {
    uint32_t sum = 0;
    for (const auto& sample : samples_) sum += sample;
    return sum / kSamples;
  }

 private:
  static constexpr uint32_t kSamples = 30;

  std::array<std::atomic<uint32_t>, kSamples> samples_{};
  uint32_t last_ = 0;
};

}  // namespace vtx
