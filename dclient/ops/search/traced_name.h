#pragma once

#include "dclient/core/names/caller_form.h"

namespace vtx {

// A DN in a context's form as text for the %U directive. Without a context it is taken for UTF-16.
class TracedName {
 public:
  TracedName(ContextHandle handle, const void* dn) {
    if (dn == nullptr) return;
    text_ = static_cast<const char16_t*>(dn);
    if (const DContext* context = findContext(handle); context && !context->has(CTX_UNICODE)) {
      text_ = CallerForm{*context}.toUnicode(dn, converted_) == 0 ? converted_.data() : kNone;
    }
  }
  TracedName(const TracedName&) = delete;
  TracedName& operator=(const TracedName&) = delete;

  const char16_t* text() const { return text_; }

 private:
  static constexpr const char16_t* kNone = u"  ";

  DNBuffer converted_;
  const char16_t* text_ = kNone;
};

}  // namespace vtx
