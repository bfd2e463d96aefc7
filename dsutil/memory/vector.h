/*
 * Keeps items in one DMAlloc block, where the first size_ places hold live objects and the rest is
 * raw memory. Growth goes through reserve, which moves the items to a larger block, so that
 * pointers and spans taken earlier no longer hold. Shrinking goes through truncate, which destroys
 * items but keeps the block.
 */
#pragma once

#include <algorithm>
#include <span>

#include "dsutil/memory/owned.h"

namespace vtx {

// A growing array on the library's heap. A call that cannot get memory returns
// ERR_INSUFFICIENT_MEMORY and leaves the array as it was. It converts to std::span.
template <class T>
class Vector {
 public:
  Vector() = default;
  Vector(Vector&& other) noexcept { swap(other); }
  Vector& operator=(Vector&& other) noexcept {
    // The temporary takes the other block and leaves with this array's old items, which it
    // destroys. Moving an array onto itself keeps its contents.
    Vector{std::move(other)}.swap(*this);
    return *this;
  }
  ~Vector() {
    clear();
    DMFree(items_);
  }

  [[nodiscard]] int32_t reserve(size_t capacity) {
    if (capacity <= capacity_) return 0;
    auto* items =
        static_cast<T*>(capacity > UINT32_MAX ? nullptr : allocate(uint64_t{capacity} * sizeof(T)));
    VTX_TRY(allocated(items));
    std::uninitialized_move(begin(), end(), items);
    std::destroy(begin(), end());
    DMFree(std::exchange(items_, items));
    capacity_ = capacity;
    return 0;
  }

  // New items are zeroed or default-constructed.
  [[nodiscard]] int32_t resize(size_t size) {
    if (size > size_) {
      VTX_TRY(reserve(size));
      std::uninitialized_value_construct(end(), items_ + size);
      size_ = size;
    }
    truncate(size);
    return 0;
  }

  // Taken by value, so an item of this same array can be pushed even when makeRoom frees the old
  // block.
  [[nodiscard]] int32_t push(T item) {
    VTX_TRY(makeRoom(1));
    std::construct_at(items_ + size_++, std::move(item));
    return 0;
  }

  // `items` must not lie in this array.
  [[nodiscard]] int32_t append(std::span<const T> items) {
    VTX_TRY(makeRoom(items.size()));
    std::uninitialized_copy(items.begin(), items.end(), end());
    size_ += items.size();
    return 0;
  }

  void erase(T* item) {
    // Keeps the order of the rest. `item` must point to a live item, not to end().
    std::move(item + 1, end(), item);
    truncate(size_ - 1);
  }
  template <class Predicate>
  void eraseIf(Predicate predicate) {
    truncate(static_cast<size_t>(std::remove_if(begin(), end(), predicate) - begin()));
  }
  // `size` is at most the present one.
  void truncate(size_t size) {
    std::destroy(items_ + size, end());
    size_ = size;
  }
  void clear() { truncate(0); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return items_; }
  T* begin() { return items_; }
  T* end() { return items_ + size_; }
  // The array must not be empty, or size_ - 1 wraps round.
  T& back() { return items_[size_ - 1]; }
  T& operator[](size_t index) { return items_[index]; }
  const T* data() const { return items_; }
  const T* begin() const { return items_; }
  const T* end() const { return items_ + size_; }
  const T& back() const { return items_[size_ - 1]; }
  const T& operator[](size_t index) const { return items_[index]; }

 private:
  static constexpr size_t kFirstCapacity = 8;

  int32_t makeRoom(size_t more) {
    if (more <= capacity_ - size_) return 0;
    // Single pushes take the capacity through 8, 16 and 32. Appending 20 items to a full 8 asks
    // for max(28, 16, 8) = 28.
    return reserve(std::max({size_ + more, 2 * capacity_, kFirstCapacity}));
  }

  void swap(Vector& other) {
    std::swap(items_, other.items_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

  T* items_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace vtx
