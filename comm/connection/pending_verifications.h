#pragma once

#include <pthread.h>

#include "comm/ncbsock/verification.h"
#include "dsutil/memory/vector.h"

namespace vtx {

// What the server must prove before the next request travels through TLS. A caller gives its data
// first and sends its request afterwards, so each thread has a place of its own: in a shared one,
// another thread could displace the data in between, and the request would go out unchecked.
class PendingVerifications {
 public:
  // A CA file replaces what the calling thread gave before; names are then ERR_INVALID_REQUEST.
  [[nodiscard]] int32_t add(uint32_t kind, const void* data);

  bool empty() const { return entries_.empty(); }
  // An empty value when none is left.
  Verification take();

 private:
  struct Entry {
    pthread_t thread;
    Verification verification;
  };

  Vector<Entry> entries_;
};

}  // namespace vtx
