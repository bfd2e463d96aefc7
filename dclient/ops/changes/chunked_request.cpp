#include "dclient/ops/changes/chunked_request.h"

#include <algorithm>

#include "dclient/core/context/properties.h"
#include "dsutil/names/espec.h"

namespace vtx {

ChangeList::Chunk ChunkedRequest::write(const Header& header, const ChangeList& list) {
  const bool takesChunks = header.version != 0;
  const Placeholder flags = request_.version(header.version).placeholder();
  if (takesChunks) request_.u32(iteration_.handle());
  if (header.version >= kESpecVersion) {
    request_.espec(especOfEntryID(DCContextEntryID(request_.context())));
  } else {
    request_.entryID();
    if (header.rdn != nullptr) request_.rdn(header.rdn);
  }

  const ChangeList::Chunk chunk = list.write(request_);
  flags.set(header.flags | bitsIf(!chunk.last, kMoreChunksFollow));
  if (!chunk.last && !takesChunks) request_.fail(ERR_INSUFFICIENT_BUFFER);
  return chunk;
}

int32_t ChunkedRequest::grow() {
  if (request_.size() >= kMaxSize) return DSMakeError(tooLarge_);
  return request_.growBy(std::min(kSmallSize, kMaxSize - request_.size()));
}

int32_t ChunkedRequest::sendNext(const Header& header, ChangeList& list) {
  ChangeList::Chunk chunk = write(header, list);
  while (request_.error() == ERR_INSUFFICIENT_BUFFER) {
    VTX_TRY(grow());
    chunk = write(header, list);
  }
  VTX_TRY(request_.send());
  begun_ = true;
  done_ = chunk.last;
  list.drop(chunk);

  Reader reply = request_.reply();
  const uint32_t handle = done_ ? VTX_NO_ITERATION : reply.u32();
  VTX_TRY(reply.errorAs(ERR_REMOTE_FAILURE));
  iteration_.advance(handle);
  return 0;
}

}  // namespace vtx
