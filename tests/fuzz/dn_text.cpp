// A caller's name as text, in any notation: parsed, compared, translated, expanded, shortened and
// split as the library does with every name that it is given.
//
// Input: the notation of the name and the one to translate into (6 and 7 take a delimiter set
// from the input, as 9 UTF-16 units after these two bytes), and then the name as UTF-16.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "dsutil/names/compare.h"
#include "dsutil/names/delimiters.h"
#include "dsutil/names/parse.h"
#include "dsutil/names/relative.h"
#include "dsutil/names/special_names.h"
#include "dsutil/names/split.h"
#include "dsutil/names/translate.h"
#include "tests/fuzz/checks.h"

namespace vtx {
namespace {

constexpr std::array<const char16_t*, 6> kBuiltIn{
    DotDelims, TypelessDotDelims, SlashDelims, TypelessSlashDelims, LDAPDelims, SAPDelims};
constexpr size_t kCustom = kBuiltIn.size();

// Outputs of exactly the documented sizes.
using DN = std::vector<char16_t>;
DN dnRoom() { return DN(VTX_MAX_DN_LENGTH + 1); }

struct Bases {
  PARSEDDN dot{};
  PARSEDDN slash{};

  Bases() {
    if (ParseDN(u".B.C.T.", DotDelims, &dot) != 0 ||
        ParseDN(u"\\T\\C\\B", SlashDelims, &slash) != 0)
      __builtin_trap();
  }
};

const Bases& bases() {
  static const Bases parsed;
  return parsed;
}

void checkParsed(const PARSEDDN& parsed, size_t length) {
  fuzz::require(parsed.count <= VTX_MAX_RDN_COUNT);
  for (uint32_t i = 0; i < parsed.count; ++i) {
    fuzz::require(parsed.rdn[i].start + size_t{parsed.rdn[i].length} <= length);
  }
}

void checkParsed(const PARSEDRDN& parsed, size_t length) {
  fuzz::require(parsed.count > 0 && parsed.count <= PARSEDRDN::kMaxParts);
  for (uint32_t i = 0; i < parsed.count; ++i) {
    const PARSEDRDN::Part part = parsed.part[i];
    fuzz::require(part.valueStart >= part.start && parsed.part[i + 1].start <= length + 1);
  }
}

// Null delimiters stand for those that the name shows.
void parse(const char16_t* name, size_t length, const char16_t* delimiters) {
  const char16_t* notation = delimitersFor(name, delimiters);
  IsSpecialDN(-1, name, delimiters);
  if (ValidateDelimiters(notation) == 0) TrailingDelim(-1, name, notation);

  PARSEDDN parsed;
  if (ParseDN(name, delimiters, &parsed) == 0) {
    checkParsed(parsed, length);
    for (uint32_t skip = 0; skip <= parsed.count; ++skip) {
      DN out = dnRoom();
      (void)translateParsedDN(skip, parsed, out, DotDelims);
    }
    for (uint32_t i = 0; i < parsed.count; ++i) {
      PARSEDRDN rdn;
      if (parseRDN(parsed.text(i), Notation{notation}, rdn) == 0) {
        checkParsed(rdn, parsed.rdn[i].length);
        RDNHashValue(&rdn);
      }
    }
  }
  PARSEDRDN rdn;
  if (ParseRDN(name, delimiters, &rdn) == 0) {
    checkParsed(rdn, length);
    RDNHashValue(&rdn);
    MatchRDN(&rdn, &rdn);
  }
}

void translate(const char16_t* name, size_t length, const char16_t* from, const char16_t* to) {
  for (const char16_t* target : {to, DotDelims, SlashDelims}) {
    DN out = dnRoom();
    (void)translateDN(name, from, out, target);
    DN rdn(2 * length + 1);
    (void)translateRDN({name, length}, from, rdn, target);
  }
  std::vector<char16_t> stripped(std::max<size_t>(length, 1));
  uint32_t strippedLength = 0;
  StripEscapeFromRDN(static_cast<int32_t>(length), name, from, &strippedLength, stripped.data());
  fuzz::require(strippedLength <= length);
  DN ldap = dnRoom();
  (void)translateToLDAP(name, ldap);
}

// Between notations that differ only in their units, a name that translates both ways is the
// same name afterwards. That holds for names whose values are not empty: a tree named by a bare
// "+" is the virtual root in the dot notation.
bool hasValues(const char16_t* name, const char16_t* from) {
  PARSEDDN parsed;
  if (ParseDN(name, from, &parsed) != 0) return false;
  for (uint32_t i = 0; i < parsed.count; ++i) {
    PARSEDRDN rdn;
    if (parseRDN(parsed.text(i), Notation{from}, rdn) != 0) return false;
    for (uint32_t part = 0; part < rdn.count; ++part) {
      if (rdn.value(part).empty()) return false;
    }
  }
  return true;
}

void roundTrip(const char16_t* name, const char16_t* from) {
  if (!hasValues(name, from)) return;
  const bool typed = Notation{from}.typed();
  const std::array<const char16_t*, 3> sets =
      typed ? std::array{DotDelims, SlashDelims, LDAPDelims}
            : std::array{TypelessDotDelims, TypelessSlashDelims, TypelessDotDelims};
  if (std::find(sets.begin(), sets.end(), from) == sets.end()) return;
  for (const char16_t* other : sets) {
    DN there = dnRoom();
    DN back = dnRoom();
    if (translateDN(name, from, there, other) == 0 &&
        translateDN(there.data(), other, back, from) == 0) {
      fuzz::require(SameDN(name, from, back.data(), from) == 1);
    }
  }
}

void relate(const char16_t* name, const char16_t* delimiters, const char16_t* to) {
  for (const PARSEDDN* base : {&bases().dot, &bases().slash}) {
    DN full = dnRoom();
    (void)relativeToFullDN(name, *base, full, to);
    DN relative = dnRoom();
    (void)fullToRelativeDN(name, delimiters, *base, relative);
  }
}

void split(const char16_t* name, size_t length, const char16_t* delimiters) {
  DN parent = dnRoom();
  std::vector<char16_t> leaf(VTX_MAX_RDN_LENGTH + 1);
  (void)splitDN(name, delimiters, parent, leaf);
  DN partial = dnRoom();
  std::vector<char16_t> tree(VTX_MAX_TREE_NAME_LENGTH + 1);
  (void)dnToPartialDot(name, delimiters, partial, tree);
  IsPartialDotDN(-1, name);

  // Room for the tree name and two more units, as the call asks.
  std::vector<char16_t> completed(name, name + length + 1);
  completed.resize(length + 1 + 4 + 2);
  (void)ensureFullDN(completed, u"TREE");
}

void compare(const char16_t* name, size_t length, const char16_t* delimiters) {
  SameDN(name, delimiters, u".CN=A.O=B.T.", DotDelims);
  SamePartialDN(u"\\T\\B", TypelessSlashDelims, name, delimiters);
  SamePartialDN(name, delimiters, u".CN=A.O=B.T.", DotDelims);
  SameRDN(delimiters, name, DotDelims, u"CN=A+OU=B");
  SameTypelessRDN(delimiters, name, SlashDelims, u"A");
  const char16_t escape = delimiters[DELIMITER_ESCAPE];
  SameNameString(escape, static_cast<int32_t>(length), name, u'\\', -1, u"a  b");
}

}  // namespace
}  // namespace vtx

using namespace vtx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t fromChoice = data[0] % 8;
  const size_t toChoice = data[1] % 8;
  data += 2;
  size -= 2;

  DelimiterSet custom{};
  if (fromChoice >= kCustom || toChoice >= kCustom) {
    if (size < sizeof custom) return 0;
    std::memcpy(custom, data, sizeof custom);
    custom[DELIMITER_END] = 0;
    data += sizeof custom;
    size -= sizeof custom;
  }
  const char16_t* from = fromChoice < kCustom ? kBuiltIn[fromChoice] : custom;
  const char16_t* to = toChoice < kCustom ? kBuiltIn[toChoice] : custom;

  // The name with its terminator, and no room beyond it.
  const size_t length = size / sizeof(char16_t);
  std::vector<char16_t> text(length + 1);
  std::memcpy(text.data(), data, length * sizeof(char16_t));
  const size_t terminator = std::u16string_view{text.data()}.size();
  const char16_t* name = text.data();

  parse(name, terminator, from);
  parse(name, terminator, nullptr);
  translate(name, terminator, from, to);
  roundTrip(name, from);
  relate(name, from, to);
  split(name, terminator, from);
  compare(name, terminator, from);
  return 0;
}
