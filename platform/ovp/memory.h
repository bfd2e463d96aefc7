// Every block that the library allocates for itself comes from here.
#pragma once

#include <cstddef>

#include "vtx/module.h"

extern "C" {

// Names the owner of a block. The C heap keeps no accounts, so all tags share it, and a null tag
// is as good as any.
struct OVP_MemTag;
using OVP_MemTag_t = const OVP_MemTag*;

OVP_MemTag_t OVP_AllocMemTag(const OVP_ModHandle_t* owner);
void OVP_FreeMemTag(OVP_MemTag_t tag);

// Null only when memory has run out, also for a size of 0.
void* OVP_malloc(OVP_MemTag_t tag, size_t size);
void* OVP_realloc(OVP_MemTag_t tag, void* block, size_t size);
void OVP_free(void* block);

}  // extern "C"
