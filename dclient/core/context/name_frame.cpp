#include "dclient/core/context/name_frame.h"

#include <algorithm>

#include "dsutil/bits.h"
#include "vtx/context.h"

namespace vtx {
namespace {

struct Mirror {
  uint32_t flag;
  int delimiter;
};
constexpr Mirror kMirrors[] = {{CTX_TYPED_NAMES, DELIMITER_TYPED},
                               {CTX_ESCAPE_UNMAPPABLE, DELIMITER_RESERVED}};

Owned<char16_t[]> rootIn(Notation notation) {
  const char16_t root[] = {notation.separator(), notation.multiValue(), notation.separator()};
  return copyText(std::u16string_view{root, notation.rootRight() ? std::size(root) : 1});
}

}  // namespace

int32_t NameFrame::create(const char16_t* base, const char16_t* delimiters,
                          Owned<NameFrame>& frame) {
  VTX_TRY(ValidateDelimiters(delimiters));
  Owned<NameFrame> made = makeOwned<NameFrame>();
  VTX_TRY(allocated(made));
  std::copy_n(delimiters, std::size(made->delimiters_), made->delimiters_);
  made->name_ = base != nullptr ? copyText(base) : rootIn(delimiters);
  VTX_TRY(allocated(made->name_));
  VTX_TRY(ParseDN(made->name_.get(), made->delimiters_, &made->base_));
  frame = std::move(made);
  return 0;
}

void NameFrame::mirrorToFlags(uint32_t& generalFlags) const {
  for (const auto& [flag, delimiter] : kMirrors) {
    generalFlags = (generalFlags & ~flag) | bitsIf(delimiters_[delimiter] == u'1', flag);
  }
}

void NameFrame::mirrorFromFlags(uint32_t generalFlags) {
  for (const auto& [flag, delimiter] : kMirrors) {
    delimiters_[delimiter] = hasAny(generalFlags, flag) ? u'1' : u'0';
  }
}

}  // namespace vtx
