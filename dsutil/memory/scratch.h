#pragma once

#include <array>
#include <span>

#include "dsutil/memory/owned.h"

namespace vtx {

// Working space that lies on the stack up to `kInline` items and on the heap beyond that.
template <class T, size_t kInline>
class Scratch {
  static_assert(std::is_trivial_v<T>);

 public:
  Scratch() = default;
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  // Makes room for `count` items, which are not initialised. Earlier contents may be lost.
  [[nodiscard]] int32_t resize(size_t count) {
    if (count > capacity_) {
      Owned<T[]> larger{
          static_cast<T*>(count > UINT32_MAX ? nullptr : allocate(uint64_t{count} * sizeof(T)))};
      VTX_TRY(allocated(larger));
      heap_ = std::move(larger);
      capacity_ = count;
    }
    size_ = count;
    return 0;
  }

  T* data() { return heap_ ? heap_.get() : inline_.data(); }
  size_t size() const { return size_; }
  std::span<T> span() { return {data(), size_}; }

 private:
  alignas(std::max_align_t) std::array<T, kInline> inline_;
  Owned<T[]> heap_;
  size_t capacity_ = kInline;
  size_t size_ = 0;
};

}  // namespace vtx
