/*
 * Replaces the program's malloc, calloc, realloc and free with ones that call glibc's own, and
 * counts blocks only on a thread with a live HeapMeter. The constructor clears the thread's count
 * and points `metered` at it; the destructor unsets that pointer, which stops the counting.
 */
#include "bench/heap_meter.h"

#include <malloc.h>

#include <algorithm>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);
}

namespace vtx::bench {
namespace {

thread_local HeapCount* metered = nullptr;
thread_local HeapCount threadCount;

void taken(void* block) {
  if (metered == nullptr || block == nullptr) return;
  ++metered->allocations;
  metered->liveBytes += static_cast<int64_t>(malloc_usable_size(block));
  metered->peakBytes = std::max(metered->peakBytes, metered->liveBytes);
}

void givenBack(void* block) {
  if (metered == nullptr || block == nullptr) return;
  // This can fall below zero, hence the signed type: a block taken before the meter started may be
  // freed under it.
  metered->liveBytes -= static_cast<int64_t>(malloc_usable_size(block));
}

}  // namespace

HeapMeter::HeapMeter() {
  threadCount = {};
  metered = &threadCount;
}

HeapMeter::~HeapMeter() { metered = nullptr; }

const HeapCount& HeapMeter::count() const { return threadCount; }

}  // namespace vtx::bench

using vtx::bench::givenBack;
using vtx::bench::taken;

extern "C" {

void* malloc(size_t size) {
  void* block = __libc_malloc(size);
  taken(block);
  return block;
}

void* calloc(size_t count, size_t size) {
  void* block = __libc_calloc(count, size);
  taken(block);
  return block;
}

void* realloc(void* block, size_t size) {
  // The old block is measured first, since realloc may free it. If realloc fails, the old block
  // still lives and its size is added back.
  givenBack(block);
  void* moved = __libc_realloc(block, size);
  taken(moved != nullptr ? moved : (size == 0 ? nullptr : block));
  return moved;
}

void free(void* block) {
  givenBack(block);
  __libc_free(block);
}
}
