// Changes to a context that end with the scope, and a context that does. On a handle that is not
// in use they do nothing, and leave the error to the next call that returns one.
#pragma once

#include <utility>

#include "dclient/core/context/context.h"
#include "dclient/core/context/lifecycle.h"

namespace vtx {

// Sets and clears general flags. Only those that it changed are put back, so what a connect does
// to the others meanwhile stays.
class [[nodiscard]] ScopedFlags {
 public:
  ScopedFlags(ContextHandle handle, uint32_t setBits, uint32_t clearBits = 0);
  ScopedFlags(const ScopedFlags&) = delete;
  ScopedFlags& operator=(const ScopedFlags&) = delete;
  ~ScopedFlags();

 private:
  ContextHandle handle_;
  uint32_t added_;
  uint32_t removed_;
};

// Replaces the base name and the delimiters, and with those CTX_TYPED_NAMES and
// CTX_ESCAPE_UNMAPPABLE. Putting them back cannot fail.
class [[nodiscard]] ScopedBaseDN {
 public:
  // `base` is a full name in `delimiters`, or null for the root above all trees.
  ScopedBaseDN(ContextHandle handle, const char16_t* base, const char16_t* delimiters);
  ScopedBaseDN(const ScopedBaseDN&) = delete;
  ScopedBaseDN& operator=(const ScopedBaseDN&) = delete;
  ~ScopedBaseDN();

  // Nothing was changed unless this is 0.
  [[nodiscard]] int32_t error() const { return error_; }

 private:
  int32_t swapFrames();

  ContextHandle handle_;
  Owned<NameFrame> other_;
  int32_t error_;
};

// Puts the current entry back.
class [[nodiscard]] ScopedEntry {
 public:
  explicit ScopedEntry(ContextHandle handle);
  ScopedEntry(const ScopedEntry&) = delete;
  ScopedEntry& operator=(const ScopedEntry&) = delete;
  ~ScopedEntry();

  uint32_t savedID() const { return savedID_; }

 private:
  ContextHandle handle_;
  uint32_t savedID_;
};

// A context that is freed by scope: OwnedContext copy; DCDuplicateContext(source, copy.out()).
class OwnedContext {
 public:
  OwnedContext() = default;
  OwnedContext(const OwnedContext&) = delete;
  OwnedContext& operator=(const OwnedContext&) = delete;
  ~OwnedContext() { reset(); }

  operator ContextHandle() const { return handle_; }

  ContextHandle* out() {
    reset();
    return &handle_;
  }
  void reset() { DCFreeContext(release()); }
  [[nodiscard]] ContextHandle release() { return std::exchange(handle_, VTX_NO_HANDLE); }

 private:
  ContextHandle handle_ = VTX_NO_HANDLE;
};

}  // namespace vtx
