// Folding case and width, so that an entry is found however its name was typed.
#pragma once

#include <array>

#include "vtx/api.h"

// The folded form of one unit: a plain lower-case letter for a capital or a compatibility form.
VTX_API char16_t DSMonoCase(char16_t unit);

namespace vtx {

// The folded forms of Latin, Greek, Cyrillic and Armenian.
using AlphabetFolds = std::array<char16_t, 0x600>;
extern const AlphabetFolds kAlphabetFolds;

// DSMonoCase with its common case inline.
inline char16_t fold(char16_t unit) {
  return unit < kAlphabetFolds.size() ? kAlphabetFolds[unit] : DSMonoCase(unit);
}

}  // namespace vtx
