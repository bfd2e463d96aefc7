#pragma once

#include "dclient/core/messages/request.h"
#include "dclient/ops/changes/change_list.h"
#include "dclient/ops/paging/server_iteration.h"

namespace vtx {

// The requests of one create or modify. A list that is too long for one goes in chunks, which the
// server joins by an iteration handle. If the last is not accepted, that iteration is closed.
class ChunkedRequest {
 public:
  static constexpr uint32_t kSmallSize = 8192;
  static constexpr uint32_t kMaxSize = 65536;

  // The fields before the list. Version 0 has no handle, and so must take the list whole.
  struct Header {
    uint32_t version = 0;
    uint32_t flags = 0;
    const void* rdn = nullptr;  // of a new entry, where the version has it here
  };

  // The oldest version in which the entry is given by a specifier.
  static constexpr uint32_t kESpecVersion = 4;

  // `tooLarge` is the error for what does not fit in kMaxSize bytes.
  ChunkedRequest(ContextHandle context, Verb verb, uint32_t firstSize, int32_t tooLarge)
      : request_(context, verb, firstSize), iteration_(context, verb), tooLarge_(tooLarge) {}

  // Sends the front of the list, and takes it off once the server has accepted it.
  [[nodiscard]] int32_t sendNext(const Header& header, ChangeList& list);

  // Whether the server has accepted any chunk, and the last. Once it has begun, the operation
  // cannot start over in another version.
  bool begun() const { return begun_; }
  bool done() const { return done_; }

 private:
  ChangeList::Chunk write(const Header& header, const ChangeList& list);
  int32_t grow();

  Request request_;
  ServerIteration iteration_;
  int32_t tooLarge_;
  bool begun_ = false;
  bool done_ = false;
};

}  // namespace vtx
