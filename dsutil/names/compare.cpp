/*
 * Compares RDNs and DNs by what they mean, each in its own notation, by parsing both and matching
 * them part by part. matchParts settles one pair of RDNs, commonDepth applies it entry by entry to
 * two DNs, and the DN predicates then ask how many levels one name lies below the other. The hash
 * evens out case, blanks and escapes, so that matching RDNs get the same number.
 */
#include "dsutil/names/compare.h"

#include <algorithm>
#include <bit>
#include <bitset>

#include "dsutil/bits.h"
#include "dsutil/text/case_folding.h"
#include "dsutil/text/unicode_string.h"

namespace vtx {
namespace {

enum class Types { Count, AreIgnored };

bool matchParts(const PARSEDRDN& first, const PARSEDRDN& second, Types types) {
  if (first.count != second.count) return false;
  // One typeless side is enough to compare values alone, so CN=Ann matches Ann.
  const bool typed = types == Types::Count && hasAny(first.flags & second.flags, PARSEDRDN::kTyped);
  const auto same = [&](uint32_t i, uint32_t j) {
    return sameName(typed ? first.text(i) : first.value(i),
                    typed ? second.text(j) : second.value(j), Notation{first.delims}.escape(),
                    Notation{second.delims}.escape());
  };

  // Parts of `second` that already have a partner. Without this A+A would match A+B, as both of
  // the first name's parts would pair with the same A.
  std::bitset<PARSEDRDN::kMaxParts> used;
  for (uint32_t i = 0; i < first.count; ++i) {
    uint32_t j = 0;
    while (j < second.count && (used[j] || !same(i, j))) ++j;
    if (j == second.count) return false;
    used[j] = true;
  }
  return true;
}

bool sameRDN(const char16_t* firstDelimiters, const char16_t* first,
             const char16_t* secondDelimiters, const char16_t* second, Types types) {
  PARSEDRDN firstParts;
  PARSEDRDN secondParts;
  return ParseRDN(first, firstDelimiters, &firstParts) == 0 &&
         ParseRDN(second, secondDelimiters, &secondParts) == 0 &&
         matchParts(firstParts, secondParts, types);
}

// An entry that does not parse counts as different, which ends the walk in commonDepth.
bool sameEntry(const PARSEDDN& first, const PARSEDDN& second, uint32_t index) {
  PARSEDRDN firstParts;
  PARSEDRDN secondParts;
  return parseRDN(first.text(index), first.delims, firstParts) == 0 &&
         parseRDN(second.text(index), second.delims, secondParts) == 0 &&
         matchParts(firstParts, secondParts, Types::Count);
}

// How many levels `name` lies below `ancestor`; negative when it lies elsewhere.
int32_t levelsBelow(const char16_t* ancestor, const char16_t* ancestorDelimiters,
                    const char16_t* name, const char16_t* nameDelimiters) {
  PARSEDDN upper;
  PARSEDDN lower;
  // The ancestor must be shared in full. With 2 entries above and 5 below, a common depth of 2
  // gives 3 levels, and a depth of 1 gives -1. A full match also means lower.count is not the
  // smaller, so the subtraction cannot wrap.
  const bool below = ParseDN(ancestor, ancestorDelimiters, &upper) == 0 &&
                     ParseDN(name, nameDelimiters, &lower) == 0 &&
                     commonDepth(upper, lower) == upper.count;
  return below ? static_cast<int32_t>(lower.count - upper.count) : -1;
}

uint32_t hashValue(std::u16string_view value, char16_t escape) {
  constexpr int kRotation = 9;
  uint32_t hash = 0;
  value = withoutLeadingBlanks(withoutTrailingBlanks(value));
  while (!value.empty()) {
    // The escape itself is not hashed, so an escaped unit and a plain one count alike. An escape
    // with nothing after it ends the loop.
    if (value.front() == escape) value.remove_prefix(1);
    if (value.empty()) break;
    const bool blank = isBlank(value.front());
    // The rotation makes the order of units matter. A run of blanks is hashed as one space and
    // then skipped whole, so a value with two blanks between words hashes like one with a single
    // blank.
    hash = std::rotl(hash, kRotation) + (blank ? u' ' : fold(value.front()));
    value = blank ? withoutLeadingBlanks(value) : value.substr(1);
  }
  return hash;
}

}  // namespace

uint32_t commonDepth(const PARSEDDN& first, const PARSEDDN& second) {
  uint32_t depth = 0;
  while (depth < std::min(first.count, second.count) && sameEntry(first, second, depth)) ++depth;
  return depth;
}

}  // namespace vtx

using namespace vtx;

int32_t SameNameString(char16_t firstEscape, int32_t firstLength, const char16_t* first,
                       char16_t secondEscape, int32_t secondLength, const char16_t* second) {
  return sameName(textView(first, firstLength), textView(second, secondLength), firstEscape,
                  secondEscape);
}

int32_t MatchRDN(const PARSEDRDN* first, const PARSEDRDN* second) {
  return matchParts(*first, *second, Types::Count);
}

int32_t SameRDN(const char16_t* firstDelimiters, const char16_t* first,
                const char16_t* secondDelimiters, const char16_t* second) {
  return sameRDN(firstDelimiters, first, secondDelimiters, second, Types::Count);
}

int32_t SameTypelessRDN(const char16_t* firstDelimiters, const char16_t* first,
                        const char16_t* secondDelimiters, const char16_t* second) {
  return sameRDN(firstDelimiters, first, secondDelimiters, second, Types::AreIgnored);
}

int32_t SameDN(const char16_t* first, const char16_t* firstDelimiters, const char16_t* second,
               const char16_t* secondDelimiters) {
  return levelsBelow(first, firstDelimiters, second, secondDelimiters) == 0;
}

int32_t SamePartialDN(const char16_t* first, const char16_t* firstDelimiters,
                      const char16_t* second, const char16_t* secondDelimiters) {
  return levelsBelow(first, firstDelimiters, second, secondDelimiters) >= 0;
}

uint32_t RDNHashValue(const PARSEDRDN* rdn) {
  uint32_t sum = 0;
  // Parts match in any order, so their hashes are added, which gives the same sum for A+B and B+A.
  // Types stay out of it because a typed RDN can match a typeless one.
  for (uint32_t i = 0; i < rdn->count; ++i)
    sum += hashValue(rdn->value(i), Notation{rdn->delims}.escape());
  return sum;
}
