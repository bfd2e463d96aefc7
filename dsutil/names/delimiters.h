// Notations: what each unit of a name means.
#pragma once

#include <string_view>

#include "vtx/names.h"

// The set that a new context starts with; at first the same as SlashDelims.
VTX_API DelimiterSet DefDelims;

// SlashDelims for a name that starts with a backslash which escapes nothing, else DotDelims.
VTX_API const char16_t* StandardDelims(const char16_t* name);

// Notation::roleOf.
VTX_API int32_t FindDelim(const char16_t* delimiters, int32_t fromClimb, char16_t unit);

// Moves past blanks and underscores.
VTX_API void EatWhite(const char16_t** position);

// In a root-right set, the unescaped separator that ends the name but for blanks; else null. Here
// and throughout this folder a length is in units, or kUpToTerminator.
VTX_API const char16_t* TrailingDelim(int32_t length, const char16_t* name,
                                      const char16_t* delimiters);

namespace vtx {

// The role of a unit that is no delimiter.
constexpr int32_t kOrdinaryUnit = -1;

// A view of a valid delimiter set.
class Notation {
 public:
  constexpr Notation(const char16_t* delimiters) : set_(delimiters) {}

  const char16_t* set() const { return set_; }
  char16_t climb() const { return set_[DELIMITER_CLIMB]; }
  char16_t separator() const { return set_[DELIMITER_RDN]; }
  char16_t multiValue() const { return set_[DELIMITER_MULTI_VALUE]; }
  char16_t typeSeparator() const { return set_[DELIMITER_TYPE]; }
  char16_t wildcard() const { return set_[DELIMITER_WILDCARD]; }
  char16_t escape() const { return set_[DELIMITER_ESCAPE]; }

  bool typed() const { return set_[DELIMITER_TYPED] != u'0'; }
  // Whether the leaf comes first and the tree last.
  bool rootRight() const { return climb() == separator(); }
  // Whether the two differ at most in being typed.
  bool sameDelimiters(Notation other) const {
    return std::u16string_view{set_ + DELIMITER_CLIMB} == other.set_ + DELIMITER_CLIMB;
  }

  // The DELIMITER_ place of a unit, or kOrdinaryUnit. The climb unit is a delimiter only at the
  // start of an RDN or of a value, which `fromClimb` tells.
  int32_t roleOf(char16_t unit, bool fromClimb = false) const {
    if ((unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z')) return kOrdinaryUnit;
    for (int32_t role = fromClimb ? DELIMITER_CLIMB : DELIMITER_RDN; role <= DELIMITER_END;
         ++role) {
      if (set_[role] == unit) return role;
    }
    return kOrdinaryUnit;
  }

  // Whether `unit` may follow an escape.
  bool canEscape(char16_t unit, bool fromClimb) const {
    return unit != 0 && roleOf(unit, fromClimb) != kOrdinaryUnit;
  }

 private:
  const char16_t* set_;
};

// `delimiters`, or StandardDelims when that is null.
inline const char16_t* delimitersFor(const char16_t* name, const char16_t* delimiters) {
  return delimiters != nullptr ? delimiters : StandardDelims(name);
}

const char16_t* standardDelimiters(std::u16string_view name);
const char16_t* trailingSeparator(std::u16string_view name, Notation notation);

}  // namespace vtx
