/*
 * Passes block requests to the platform allocator under one shared tag, which the first DMInit
 * creates and the matching last DMExit frees; the shared-block calls end up in DMAlloc and DMFree.
 */
#include "dsutil/memory/heap.h"

#include <atomic>

#include "dsutil/mutex.h"
#include "platform/ovp/memory.h"

using namespace vtx;

namespace {

// Guards the start count. No lock is taken under it.
constinit Mutex startLock;
uint32_t starts = 0;
std::atomic<OVP_MemTag_t> tag;

}  // namespace

int32_t DMInit(OVP_ModHandle_t* module) {
  const Lock lock{startLock};
  if (starts++ == 0) tag = OVP_AllocMemTag(module);
  return 0;
}

void DMExit() {
  const Lock lock{startLock};
  // A surplus stop leaves the count at zero, and the tag is cleared before it is freed.
  if (starts > 0 && --starts == 0) OVP_FreeMemTag(tag.exchange(nullptr));
}

void* DMAlloc(uint32_t size) { return OVP_malloc(tag, size); }

void* DMRealloc(void* block, uint32_t size) { return OVP_realloc(tag, block, size); }

void DMFree(void* block) {
  if (block != nullptr) OVP_free(block);
}

void* DMSharedAlloc(const char* /*name*/, uint32_t size) { return DMAlloc(size); }

void DMSharedFree(void* block) { DMFree(block); }

void* DMSharedAttach() { return nullptr; }

void DMEnsurePersist(void* /*block*/) {}

void DMDisplayMemBlockStack() {}
