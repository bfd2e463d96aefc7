#include "tests/support/allocations.h"

#include <atomic>
#include <cstdint>

#include "platform/ovp/memory.h"

namespace {

std::atomic<size_t> attempts;
std::atomic<size_t> failingAttempt{SIZE_MAX};
std::atomic<ptrdiff_t> blocks;

bool mayAllocate() { return attempts++ != failingAttempt; }

}  // namespace

extern "C" {

decltype(OVP_malloc) __real_OVP_malloc;
decltype(OVP_realloc) __real_OVP_realloc;
decltype(OVP_free) __real_OVP_free;

void* __wrap_OVP_malloc(OVP_MemTag_t tag, size_t size) {
  void* block = mayAllocate() ? __real_OVP_malloc(tag, size) : nullptr;
  if (block != nullptr) ++blocks;
  return block;
}

void* __wrap_OVP_realloc(OVP_MemTag_t tag, void* block, size_t size) {
  if (block == nullptr) return __wrap_OVP_malloc(tag, size);
  return mayAllocate() ? __real_OVP_realloc(tag, block, size) : nullptr;
}

void __wrap_OVP_free(void* block) {
  if (block != nullptr) --blocks;
  __real_OVP_free(block);
}

}  // extern "C"

namespace vtx::test {

size_t allocationCount() { return attempts; }
ptrdiff_t liveBlocks() { return blocks; }

FailingAllocation::FailingAllocation(size_t successes) : victim_(attempts + successes) {
  failingAttempt = victim_;
}

FailingAllocation::~FailingAllocation() { failingAttempt = SIZE_MAX; }

bool FailingAllocation::happened() const { return attempts > victim_; }

}  // namespace vtx::test
