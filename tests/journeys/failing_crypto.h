// Counting OpenSSL's allocations on one thread and making one fail. The test programs that include
// this give OpenSSL an allocator of their own before it allocates anything.
#pragma once

#include <cstddef>

namespace vtx::test {

// Whether OpenSSL took the allocator.
bool cryptoAllocationsCounted();

// How many allocations the calling thread asked OpenSSL for so far.
size_t cryptoAllocationCount();

// Within its scope, the allocation of the calling thread that comes after `successes` others fails.
// Other threads, such as those of the test servers, are left alone.
class FailingCryptoAllocation {
 public:
  explicit FailingCryptoAllocation(size_t successes);
  FailingCryptoAllocation(const FailingCryptoAllocation&) = delete;
  FailingCryptoAllocation& operator=(const FailingCryptoAllocation&) = delete;
  ~FailingCryptoAllocation();

  bool happened() const;

 private:
  size_t victim_;
};

}  // namespace vtx::test
