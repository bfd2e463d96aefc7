#include "comm/ncbsock/pieces.h"

#include <algorithm>
#include <cerrno>

#include "dsutil/output.h"

namespace vtx {

int PieceCursor::start(Pieces pieces, size_t limit) {
  if (copy_.resize(pieces.size()) != 0) return ENOBUFS;
  size_t count = 0;
  for (const iovec& entry : pieces) {
    const size_t length = std::min(entry.iov_len, limit);
    if (length > 0) copy_.data()[count++] = {entry.iov_base, length};
    limit -= length;
  }
  rest_ = copy_.span().first(count);
  return 0;
}

void PieceCursor::advance(size_t bytes) {
  for (; !done() && bytes >= rest_.front().iov_len; rest_ = rest_.subspan(1))
    bytes -= rest_.front().iov_len;
  if (!done()) rest_.front() = piece(bytesOf(rest_.front()).subspan(bytes));
}

int32_t resultWithErrno(int error) {
  if (error == 0) return 0;
  errno = error;
  return -1;
}

int32_t resultWithErrno(Transfer transfer, uint32_t* bytes) {
  setIfWanted(bytes, static_cast<uint32_t>(transfer.bytes));
  return resultWithErrno(transfer.error);
}

}  // namespace vtx
