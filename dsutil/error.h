// Producing errors and passing them up.
#pragma once

#include "vtx/api.h"
#include "vtx/errors.h"

// Returns `code`. Every error that the library produces passes through here, so that one
// breakpoint sees them all.
VTX_API __attribute__((cold, noinline)) int32_t DSMakeError(int32_t code);

// Returns from the calling function with the result of `call`, unless that is 0.
#define VTX_TRY(call)                                                    \
  do {                                                                   \
    if (const int32_t vtxError = (call); vtxError != 0) return vtxError; \
  } while (false)
