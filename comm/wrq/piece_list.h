#pragma once

#include <algorithm>
#include <array>

#include "comm/ncbsock/pieces.h"

namespace vtx {

// A scatter/gather list with room for any packet.
class PieceList {
 public:
  // Both headers, both GSS tokens, the caller's fragments and one piece for signing.
  static constexpr size_t kCapacity = 9;

  // Skips an empty piece.
  void add(ByteView bytes) {
    if (bytes.empty()) return;
    entries_[count_++] = piece(bytes);
    length_ += bytes.size();
  }

  void add(Pieces source) {
    for (const iovec& entry : source) add(bytesOf(entry));
  }

  // Adds `length` bytes of another list from `offset` on, or as many as it has.
  void addRange(Pieces source, size_t offset, size_t length) {
    forRange(source, offset, length, [this](ByteView part) { add(part); });
  }

  Pieces pieces() const { return {entries_.data(), count_}; }
  uint64_t length() const { return length_; }

  // Calls `visit` with each run of bytes in such a range.
  template <class Visit>
  static void forRange(Pieces source, size_t offset, size_t length, Visit visit) {
    for (const iovec& entry : source) {
      const size_t skipped = std::min(offset, entry.iov_len);
      const size_t taken = std::min(length, entry.iov_len - skipped);
      if (taken != 0) visit(bytesOf(entry).subspan(skipped, taken));
      offset -= skipped;
      length -= taken;
    }
  }

 private:
  std::array<iovec, kCapacity> entries_;
  size_t count_ = 0;
  uint64_t length_ = 0;
};

// Fills `target` with the bytes of a list from `offset` on, and with zeros where the list has
// ended.
inline void gather(Pieces source, size_t offset, ByteSpan target) {
  auto next = target.begin();
  PieceList::forRange(source, offset, target.size(),
                      [&](ByteView part) { next = std::copy(part.begin(), part.end(), next); });
  std::fill(next, target.end(), 0);
}

}  // namespace vtx
