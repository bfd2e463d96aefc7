// Heap blocks that are freed by scope. Nothing here throws: running out of memory is a result.
#pragma once

#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

#include "dsutil/bytes.h"
#include "dsutil/error.h"
#include "vtx/memory.h"

namespace vtx {

// DMAlloc for a size that was computed in a wider type: null when it is too large to ask for.
inline void* allocate(uint64_t size) {
  return size > UINT32_MAX ? nullptr : DMAlloc(static_cast<uint32_t>(size));
}

// Destroys an object, or a trivial or opaque block, and gives its memory back.
struct FreeBlock {
  template <class T>
  void operator()(T* block) const {
    if constexpr (requires { sizeof(*block); }) std::destroy_at(block);
    DMFree(const_cast<std::remove_cv_t<T>*>(block));
  }
  void operator()(void* block) const { DMFree(block); }
};

// A DMAlloc block. Owned<T[]> is for trivial T.
template <class T>
using Owned = std::unique_ptr<T, FreeBlock>;

// A new object; null when memory has run out. Without arguments a plain record starts zeroed.
template <class T, class... Arguments>
Owned<T> makeOwned(Arguments&&... arguments) {
  static_assert(alignof(T) <= alignof(std::max_align_t));
  void* block = allocate(sizeof(T));
  return Owned<T>{block == nullptr ? nullptr
                                   : new (block) T(std::forward<Arguments>(arguments)...)};
}

// `count` zeroed items; null when memory has run out.
template <class T>
Owned<T[]> makeOwnedArray(size_t count) {
  static_assert(std::is_trivially_destructible_v<T>);
  if (count > UINT32_MAX) return nullptr;
  auto* items = static_cast<T*>(allocate(uint64_t{count} * sizeof(T)));
  if (items != nullptr) std::uninitialized_value_construct_n(items, count);
  return Owned<T[]>{items};
}

// A terminated copy of 8-bit or UTF-16 text; null when memory has run out.
template <class Char>
Owned<Char[]> copyText(std::basic_string_view<Char> text) {
  Owned<Char[]> copy = makeOwnedArray<Char>(text.size() + 1);
  if (copy) text.copy(copy.get(), text.size());
  return copy;
}
template <class Char>
Owned<Char[]> copyText(const Char* text) {
  return copyText(std::basic_string_view<Char>{text});
}

// A copy of a self-sized block such as a Referral; null when memory has run out.
template <class T>
Owned<T> copyBlock(const T* block, size_t size) {
  void* copy = allocate(size);
  if (copy != nullptr) copyBytes(copy, byteView(block, size));
  return Owned<T>{static_cast<T*>(copy)};
}

// The result of a function that has just tried to allocate `block`.
template <class Pointer>
int32_t allocated(const Pointer& block) {
  return block != nullptr ? 0 : DSMakeError(ERR_INSUFFICIENT_MEMORY);
}

// Lends an owner to a C function that sets or replaces a pointer through its address, as in
// f(OutPointer{owner}). The owner has the result at the end of the full expression.
template <class T>
class OutPointer {
 public:
  using Pointer = typename Owned<T>::pointer;

  explicit OutPointer(Owned<T>& owner) : owner_(owner), pointer_(owner.release()) {}
  OutPointer(const OutPointer&) = delete;
  OutPointer& operator=(const OutPointer&) = delete;
  ~OutPointer() { owner_.reset(pointer_); }

  operator Pointer*() { return &pointer_; }

 private:
  Owned<T>& owner_;
  Pointer pointer_;
};

}  // namespace vtx
