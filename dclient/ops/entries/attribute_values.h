// Reading the values of one attribute of the current entry, for those who know its syntax.
#pragma once

#include <memory>

#include "dsutil/memory/heap.h"
#include "vtx/address.h"
#include "vtx/types.h"

// Each reads one page into `buffer`, and leaves its values undecoded at `*position`. `*handle`
// starts as VTX_NO_ITERATION and is that again after the last page; the caller closes any other.
// The buffer also takes the request: ERR_INSUFFICIENT_BUFFER below 94 and 106 bytes. The outputs
// after it may be null, as may the time stamp.
VTX_API int32_t DCReadValues(ContextHandle context, uint32_t* handle, const void* attribute,
                             uint32_t size, void* buffer, uint32_t* syntax, uint32_t* count,
                             uint32_t* bytesLeft, const uint8_t** position);
VTX_API int32_t DC2ReadValues(ContextHandle context, uint32_t* handle, const TIMESTAMP* timeStamp,
                              uint32_t flags, const void* attribute, uint32_t size, void* buffer,
                              uint32_t* syntax, uint32_t* count, const uint8_t** position,
                              const uint8_t** end);

// The number that an attribute holds. ERR_SYSTEM_FAILURE when its values take several pages.
VTX_API int32_t DCGetWRQServerState(ContextHandle context, const void* attribute, uint32_t* state);

// All addresses that an attribute holds, as a referral that the caller frees with DMFreePersist.
// ERR_INVALID_RESPONSE for an attribute of another syntax.
VTX_API int32_t DCGetNetAddresses(ContextHandle context, const void* attribute,
                                  Referral** addresses);

namespace vtx {

struct FreePersistent {
  void operator()(Referral* block) const { DMFreePersist(block); }
};
using PersistentReferral = std::unique_ptr<Referral, FreePersistent>;

}  // namespace vtx
