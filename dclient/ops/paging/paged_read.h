#pragma once

#include "dclient/core/messages/request.h"
#include "dclient/ops/paging/server_iteration.h"

namespace vtx {

// The whole of a ToCB operation, in the steps of ContinuedRead: `ask` and `open` are the same, and
//
//   int32_t visit(Reader&)  decodes the next item and hands it on. Any result but 0 ends the read.
template <class Ask, class Open, class Visit>
[[nodiscard]] int32_t readAllPages(ContextHandle context, Verb verb, uint32_t pageSize, Ask ask,
                                   Open open, Visit visit) {
  Request request{context, verb, pageSize};
  ServerIteration pages{context, verb};
  do {
    VTX_TRY(ask(request, pages.handle()));
    Reader reply = request.reply();
    VTX_TRY(pages.advance(reply));
    const uint32_t items = open(reply);
    VTX_TRY(pageError(reply));
    for (uint32_t left = items; left > 0; --left) VTX_TRY(visit(reply));
    VTX_TRY(pages.checkProgress(items > 0));
  } while (pages.more());
  return 0;
}

}  // namespace vtx
