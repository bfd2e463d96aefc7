#pragma once

#include <utility>

#include "dclient/core/context/pending.h"
#include "dsutil/tables/verb.h"
#include "dsutil/wire/reader.h"

namespace vtx {

// The handle of a verb that answers in pages. One that is left open is closed on the server.
//
//   ServerIteration pages{context, Verb::List};
//   do {
//     ... send the request with pages.handle() ...
//     VTX_TRY(pages.advance(reply));
//     ... deliver the page's results ...
//     VTX_TRY(pages.checkProgress(results > 0));
//   } while (pages.more());
class ServerIteration {
 public:
  static constexpr uint32_t kMaxIdlePages = 1024;

  ServerIteration(ContextHandle context, Verb verb, uint32_t handle = VTX_NO_ITERATION)
      : context_(context), verb_(verb), handle_(handle) {}
  ServerIteration(const ServerIteration&) = delete;
  ServerIteration& operator=(const ServerIteration&) = delete;
  ~ServerIteration() { close(); }

  uint32_t handle() const { return handle_; }
  bool more() const { return handle_ != VTX_NO_ITERATION; }

  // Takes the handle with which a reply begins. Without one the result is ERR_INVALID_RESPONSE,
  // and the last handle stays, to be closed.
  [[nodiscard]] int32_t advance(Reader& reply);
  void advance(uint32_t handle) { handle_ = handle; }

  // Once per page. ERR_INVALID_RESPONSE when more than kMaxIdlePages in a row brought nothing.
  [[nodiscard]] int32_t checkProgress(bool pageHadResults);

  void close();
  // Leaves the iteration open, for a later call to continue.
  uint32_t release() { return std::exchange(handle_, VTX_NO_ITERATION); }

 private:
  ContextHandle context_;
  Verb verb_;
  uint32_t handle_;
  uint32_t idlePages_ = 0;
};

// The error of a reader over a page, with a malformed one as ERR_INVALID_RESPONSE.
inline int32_t pageError(const Reader& reply) {
  return reply.error() == ERR_INVALID_REQUEST ? DSMakeError(ERR_INVALID_RESPONSE) : reply.error();
}

}  // namespace vtx
