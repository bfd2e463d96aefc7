#pragma once

#include "dclient/core/context/pending.h"
#include "dsutil/memory/owned.h"
#include "vtx/search.h"

namespace vtx {

// The place of a search in instalments, while it is out of its context.
struct Continuation {
  uint32_t iteration = VTX_NO_ITERATION;
  Owned<void> block;  // the caller's, and never looked into; null in a plain search

  [[nodiscard]] int32_t takeFrom(ContextHandle context) {
    return DCGetContextIterationInfo(context, VTX_SEARCH_VERB, &iteration, OutPointer{block});
  }

  [[nodiscard]] int32_t leaveIn(ContextHandle context) {
    VTX_TRY(DCSetContextIterationInfo(context, VTX_SEARCH_VERB, iteration, block.get()));
    std::ignore = block.release();
    return 0;
  }
};

}  // namespace vtx
