#include "platform/ovp/memory.h"

#include <algorithm>
#include <cstdlib>

OVP_MemTag_t OVP_AllocMemTag(const OVP_ModHandle_t* owner) {
  return reinterpret_cast<OVP_MemTag_t>(owner);
}

void OVP_FreeMemTag(OVP_MemTag_t /*tag*/) {}

// NOLINTBEGIN(cppcoreguidelines-no-malloc): this is the one way to the C heap.

void* OVP_malloc(OVP_MemTag_t /*tag*/, size_t size) {
  return std::malloc(std::max<size_t>(size, 1));
}

void* OVP_realloc(OVP_MemTag_t /*tag*/, void* block, size_t size) {
  return std::realloc(block, std::max<size_t>(size, 1));
}

void OVP_free(void* block) { std::free(block); }

// NOLINTEND(cppcoreguidelines-no-malloc)
