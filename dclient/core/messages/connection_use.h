#pragma once

#include <optional>

#include "comm/connection/request.h"
#include "dclient/core/context/context.h"

namespace vtx {

// A context's connection, with the context's time-out and TLS settings, for the packets of one
// scope. Everything that a context sends goes through one of these, and fails with a directory
// error.
class ConnectionUse {
 public:
  explicit ConnectionUse(const DContext& context);
  // A connection as it stands, for the calls that are given no context. They fail as the
  // connection layer does, with errno values too.
  explicit ConnectionUse(ConnHandle connection) : connection_(connection), forContext_(false) {}
  ConnectionUse(const ConnectionUse&) = delete;
  ConnectionUse& operator=(const ConnectionUse&) = delete;
  ~ConnectionUse();

  // One packet each way, as NCRequest, but for a context with directory errors in place of errno
  // values.
  [[nodiscard]] int32_t exchange(uint8_t function, Fragments request, Fragments reply,
                                 uint32_t* replyLength) const;

 private:
  ConnHandle connection_;
  uint32_t timeOut_ = 0;
  std::optional<TlsDemand> tls_;
  int32_t error_ = 0;
  bool forContext_ = true;
};

}  // namespace vtx
