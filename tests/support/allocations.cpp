/*
 * Stands between the library and its heap: the linker's wrap option directs calls of OVP_malloc,
 * OVP_realloc and OVP_free to the __wrap_ functions, which do their accounting and pass the call
 * on to the __real_ ones. They count attempts and live blocks, fail one chosen attempt, and look
 * for a text in blocks about to be released. FailingAllocation and FreedBlockSearch switch this on
 * through state shared by the whole process, so only one of each may exist at a time.
 */
#include "tests/support/allocations.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/ovp/memory.h"

namespace {

std::atomic<size_t> attempts;
std::atomic<size_t> failingAttempt{SIZE_MAX};
std::atomic<ptrdiff_t> blocks;

// Attempts are numbered from 0, and each thread gets a number of its own. SIZE_MAX stands for no
// failure.
bool mayAllocate() { return attempts++ != failingAttempt; }

// The state of a FreedBlockSearch. Its containers use operator new, not the library's heap.
struct Search {
  std::string text;
  std::unordered_map<const void*, size_t> sizes;
  size_t found = 0;
};
// Outside a search no block waits for the lock.
std::atomic<bool> searching{false};
std::mutex searchLock;
Search* search = nullptr;

void noteBlock(const void* block, size_t size) {
  if (!searching.load(std::memory_order_relaxed)) return;
  const std::lock_guard lock{searchLock};
  // The search may have ended since the check above, so the pointer is tested again under the
  // lock.
  if (search != nullptr && block != nullptr) search->sizes[block] = size;
}

// Before the block is freed or moved.
void searchBlock(const void* block) {
  if (!searching.load(std::memory_order_relaxed)) return;
  const std::lock_guard lock{searchLock};
  if (search == nullptr) return;
  const auto known = search->sizes.find(block);
  if (known == search->sizes.end()) return;
  // Only blocks allocated during the search have a known size; older ones were passed over above.
  const std::string_view bytes{static_cast<const char*>(block), known->second};
  if (bytes.find(search->text) != std::string_view::npos) ++search->found;
  // The heap may give out the same address again, with another size.
  search->sizes.erase(known);
}

}  // namespace

extern "C" {

decltype(OVP_malloc) __real_OVP_malloc;
decltype(OVP_realloc) __real_OVP_realloc;
decltype(OVP_free) __real_OVP_free;

void* __wrap_OVP_malloc(OVP_MemTag_t tag, size_t size) {
  void* block = mayAllocate() ? __real_OVP_malloc(tag, size) : nullptr;
  if (block != nullptr) ++blocks;
  noteBlock(block, size);
  return block;
}

void* __wrap_OVP_realloc(OVP_MemTag_t tag, void* block, size_t size) {
  // Handing over before mayAllocate keeps this a single attempt, and lets the new block be
  // counted.
  if (block == nullptr) return __wrap_OVP_malloc(tag, size);
  if (!mayAllocate()) return nullptr;
  // This must come before the call, which may free the old block.
  searchBlock(block);
  void* moved = __real_OVP_realloc(tag, block, size);
  noteBlock(moved, size);
  return moved;
}

void __wrap_OVP_free(void* block) {
  if (block != nullptr) --blocks;
  searchBlock(block);
  __real_OVP_free(block);
}

}  // extern "C"

namespace vtx::test {

size_t allocationCount() { return attempts; }
ptrdiff_t liveBlocks() { return blocks; }

// After 10 attempts, two successes make number 12 the victim: 10 and 11 succeed, 12 fails, and
// later ones succeed again. It has happened once the count passes 12.
FailingAllocation::FailingAllocation(size_t successes) : victim_(attempts + successes) {
  failingAttempt = victim_;
}

FailingAllocation::~FailingAllocation() { failingAttempt = SIZE_MAX; }

bool FailingAllocation::happened() const { return attempts > victim_; }

FreedBlockSearch::FreedBlockSearch(std::string_view text) {
  const std::lock_guard lock{searchLock};
  search = new Search{std::string{text}};
  searching = true;
}

FreedBlockSearch::~FreedBlockSearch() {
  const std::lock_guard lock{searchLock};
  searching = false;
  delete std::exchange(search, nullptr);
}

size_t FreedBlockSearch::found() const {
  const std::lock_guard lock{searchLock};
  return search->found;
}

}  // namespace vtx::test
