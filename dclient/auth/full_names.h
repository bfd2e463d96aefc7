// Names as the login code needs them, whatever form the context's caller has chosen.
#pragma once

#include "dclient/core/context/scoped.h"
#include "dclient/core/names/caller_form.h"
#include "dclient/core/server/entry_info.h"

namespace vtx {

// For a scope, the context's DNs are UTF-16 text in the given notation, and include their tree.
class [[nodiscard]] ScopedFullNames {
 public:
  explicit ScopedFullNames(ContextHandle context, const char16_t* delimiters = DotDelims)
      : base_(context, nullptr, delimiters),
        flags_(context, CTX_UNICODE, CTX_TUNED_NAMES | CTX_ESPEC_NAMES) {}

  [[nodiscard]] int32_t error() const { return base_.error(); }

 private:
  ScopedBaseDN base_;
  ScopedFlags flags_;
};

// The DN of a context's current entry, in the context's form.
class EntryDN {
 public:
  [[nodiscard]] int32_t read(ContextHandle context) {
    return DCGetEntryInfo(context, ENTRY_DN, sizeof record_, &record_);
  }

  const void* name() const { return record_.name; }
  const char16_t* units() const { return static_cast<const char16_t*>(record_.name); }

 private:
  struct {
    const void* name = nullptr;
    AnyDN room;
  } record_;
};

}  // namespace vtx
