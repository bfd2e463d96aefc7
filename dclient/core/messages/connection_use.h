#pragma once

#include "dclient/core/context/context.h"

namespace vtx {

// Gives a context's connection the context's time-out and TLS settings, for the requests of one
// scope. Everything that a context sends goes under one of these; Request and DCWRQRequest see to
// that by themselves.
class [[nodiscard]] ConnectionUse {
 public:
  explicit ConnectionUse(const DContext& context);
  ConnectionUse(const ConnectionUse&) = delete;
  ConnectionUse& operator=(const ConnectionUse&) = delete;
  ~ConnectionUse();

  // Nothing may be sent unless this is 0.
  [[nodiscard]] int32_t error() const { return error_; }

 private:
  ConnHandle connection_;
  uint32_t timeOut_;
  int32_t error_;
};

}  // namespace vtx
