// Taking the leaf or the tree name off a name, and putting a tree name on. The partial dot form is
// the dot notation without the tree: .A.B. Errors and outputs are as in translate.h; `delimiters`
// may be null, and so may an output that is not wanted (as a span: empty).
#pragma once

#include "dsutil/names/name_builder.h"
#include "dsutil/names/parse.h"

VTX_API int32_t SplitDN(const char16_t* name, const char16_t* delimiters, char16_t* parent,
                        char16_t* rdn);

// 1 for the empty name and for one in the partial dot form, else 0.
VTX_API int32_t IsPartialDotDN(int32_t length, const char16_t* name);

// The tree name comes in the typeless dot notation, in at most VTX_TREE_NAME_SIZE bytes. A longer
// one, a special name and the virtual root are ERR_INVALID_PARAMETER.
VTX_API int32_t DNToPartialDot(const char16_t* name, const char16_t* delimiters, char16_t* partial,
                               char16_t* treeName);

// Completes an empty name or one in the partial dot form, in place; others stay as they are. The
// buffer needs room for the tree name and two more units.
VTX_API int32_t EnsureFullDN(char16_t* name, const char16_t* treeName);

namespace vtx {

[[nodiscard]] int32_t splitDN(const char16_t* name, const char16_t* delimiters, NameSpan parent,
                              NameSpan rdn);
[[nodiscard]] int32_t dnToPartialDot(const char16_t* name, const char16_t* delimiters,
                                     NameSpan partial, NameSpan treeName);
[[nodiscard]] int32_t ensureFullDN(NameSpan name, const char16_t* treeName);

// ERR_DIFFERENT_TREE when two tree names in the dot notation differ and neither is empty.
[[nodiscard]] int32_t checkSameTree(std::u16string_view first, std::u16string_view second);

}  // namespace vtx
