#include "dclient/core/context/scoped.h"

#include "dclient/core/context/properties.h"

namespace vtx {

ScopedFlags::ScopedFlags(ContextHandle handle, uint32_t setBits, uint32_t clearBits)
    : handle_(handle),
      added_(setBits & ~DCContextFlags(handle)),
      removed_(clearBits & DCContextFlags(handle)) {
  DCSetContextFlags(handle_, added_, removed_);
}

ScopedFlags::~ScopedFlags() { DCSetContextFlags(handle_, removed_, added_); }

ScopedBaseDN::ScopedBaseDN(ContextHandle handle, const char16_t* base, const char16_t* delimiters)
    : handle_(handle), error_(NameFrame::create(base, delimiters, other_)) {
  if (error_ == 0) error_ = swapFrames();
}

ScopedBaseDN::~ScopedBaseDN() {
  if (error_ == 0) swapFrames();
}

int32_t ScopedBaseDN::swapFrames() {
  return withContext(handle_, [&](DContext& context) {
    context.names.swap(other_);
    context.names->mirrorToFlags(context.flags[CTX_SET_GENERAL]);
  });
}

ScopedEntry::ScopedEntry(ContextHandle handle)
    : handle_(handle), savedID_(DCContextEntryID(handle)) {}

ScopedEntry::~ScopedEntry() { DCSetContextEntryID(handle_, savedID_); }

}  // namespace vtx
