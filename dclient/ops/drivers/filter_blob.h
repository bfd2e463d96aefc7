// A filter as servers keep it: a word of 0, the length of the whole, and the counted classes, each
// a name and its counted attribute names. Every name and count is aligned.
#pragma once

#include "dsutil/memory/buffer.h"
#include "dsutil/wire/reader.h"

// Builds the blob in a block of `size` bytes, from `*start` to `*end`. The caller frees `*start`
// with DMFree, also after an error.
VTX_API int32_t VRBuildFilterBuffer(ContextHandle context, uint32_t size, uint8_t** end,
                                    uint8_t** start, const void* const* filter);

// Decodes the classes at `cursor`, within the `blobLength` bytes at `base`, into the `length` bytes
// of `buffer`. With ERR_INSUFFICIENT_BUFFER, `*size` gets a length that is enough.
VTX_API int32_t VRBuildFilterReplyBuffer(ContextHandle context, const uint8_t* base,
                                         const uint8_t* cursor, void* buffer, uint32_t length,
                                         uint32_t blobLength, uint32_t* size);

namespace vtx {

struct FilterBlob {
  Buffer block;
  uint32_t length = 0;
};

[[nodiscard]] int32_t buildFilter(ContextHandle context, const void* const* filter,
                                  FilterBlob& blob);

// Hands a caller the filter whose classes come next in a blob of `blobLength` bytes. `size` is that
// of the buffer, and after ERR_INSUFFICIENT_BUFFER one that is enough.
[[nodiscard]] int32_t deliverFilter(ContextHandle context, Reader classes, uint32_t blobLength,
                                    void* buffer, uint32_t& size);

}  // namespace vtx
