// Runs of bytes that know their size.
#pragma once

#include <array>
#include <cstring>

#include "dsutil/memory/owned.h"

namespace vtx {

// Zeroes memory in a way that the compiler does not optimise away.
inline void wipe(ByteSpan bytes) {
  if (!bytes.empty()) explicit_bzero(bytes.data(), bytes.size());
}

enum class Contents { Plain, Secret };

// A DMAlloc block of bytes. It converts to ByteView and ByteSpan.
template <Contents kContents>
class BasicBuffer {
 public:
  BasicBuffer() = default;
  BasicBuffer(BasicBuffer&& other) noexcept
      : block_(std::move(other.block_)), size_(std::exchange(other.size_, 0)) {}
  BasicBuffer& operator=(BasicBuffer&& other) noexcept {
    BasicBuffer taken{std::move(other)};
    std::swap(block_, taken.block_);
    std::swap(size_, taken.size_);
    return *this;
  }
  ~BasicBuffer() { reset(); }

  // Takes over a block that someone else allocated with DMAlloc.
  static BasicBuffer adopt(void* block, uint32_t size) {
    BasicBuffer buffer;
    buffer.block_.reset(static_cast<uint8_t*>(block));
    buffer.size_ = block == nullptr ? 0 : size;
    return buffer;
  }

  // Replaces the contents with `size` bytes that are not initialised.
  [[nodiscard]] int32_t allocate(uint64_t size) {
    *this = adopt(vtx::allocate(size), static_cast<uint32_t>(size));
    return allocated(block_);
  }

  [[nodiscard]] int32_t assign(ByteView source) {
    VTX_TRY(allocate(source.size()));
    copyBytes(data(), source);
    return 0;
  }

  void reset() {
    if constexpr (kContents == Contents::Secret) wipe({data(), size_});
    block_.reset();
    size_ = 0;
  }

  // Hands the block to someone who will free it with DMFree.
  [[nodiscard]] uint8_t* release() {
    size_ = 0;
    return block_.release();
  }

  uint8_t* data() { return block_.get(); }
  const uint8_t* data() const { return block_.get(); }
  uint32_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  uint8_t* begin() { return data(); }
  uint8_t* end() { return data() + size_; }
  const uint8_t* begin() const { return data(); }
  const uint8_t* end() const { return data() + size_; }

 private:
  Owned<uint8_t[]> block_;
  uint32_t size_ = 0;
};

using Buffer = BasicBuffer<Contents::Plain>;

// For passwords, hashes and keys: wiped before it is freed.
using Secret = BasicBuffer<Contents::Secret>;

// The same for a secret of a fixed size, without the heap. It starts zeroed.
template <size_t kSize, class T = uint8_t>
struct SecretArray : std::array<T, kSize> {
  SecretArray() : std::array<T, kSize>{} {}
  SecretArray(const SecretArray&) = default;
  SecretArray& operator=(const SecretArray&) = default;
  ~SecretArray() { wipe(byteSpan(this->data(), kSize * sizeof(T))); }
};

}  // namespace vtx
