/*
 * Holds the built-in delimiter sets, checks sets that callers bring and chooses one for a name
 * that comes without. A set is a string indexed by the DELIMITER_ places: two switches, then the
 * units. Notation reads those places unchecked, so a set from elsewhere has to pass
 * ValidateDelimiters first.
 */
#include "dsutil/names/delimiters.h"

#include <algorithm>

#include "dsutil/error.h"
#include "dsutil/text/unicode_string.h"

const DelimiterSet DotDelims = u"11..+=*\\";
const DelimiterSet TypelessDotDelims = u"01..+=*\\";
const DelimiterSet SlashDelims = u"11.\\+=*'";
const DelimiterSet TypelessSlashDelims = u"01.\\+=*'";
const DelimiterSet LDAPDelims = u"11,,+=*\\";
const DelimiterSet SAPDelims = u"01.&#=*^";
DelimiterSet DefDelims = u"11.\\+=*'";

namespace vtx {
namespace {

constexpr bool isSwitch(char16_t unit) { return unit == u'0' || unit == u'1'; }

// Byte-order marks, the replacement character and the marker of tuned names.
constexpr bool isReserved(char16_t unit) { return unit == 0xFEFF || unit >= 0xFFFD; }

// Compares addresses, not text: a copy of SlashDelims, or the writable DefDelims, goes through
// followsTheRules instead.
bool isBuiltIn(const char16_t* set) {
  return set == SlashDelims || set == DotDelims || set == TypelessSlashDelims ||
         set == TypelessDotDelims;
}

// A set from a peer may be too short, so its length is settled before anything else is read.
bool followsTheRules(const char16_t* set) {
  if (set == nullptr || DSuninlen(set, DELIMITER_END + 1) != DELIMITER_END) return false;
  if (!isSwitch(set[DELIMITER_TYPED]) || !isSwitch(set[DELIMITER_RESERVED])) return false;
  // A root-right set has the same unit for climb and separator, so the search for duplicates
  // starts after the climb place there. Otherwise DotDelims' own pattern would fail.
  for (int role = Notation{set}.rootRight() ? DELIMITER_RDN : DELIMITER_CLIMB; role < DELIMITER_END;
       ++role) {
    if (isReserved(set[role])) return false;
    if (std::count(set + role + 1, set + DELIMITER_END, set[role]) != 0) return false;
  }
  return true;
}

}  // namespace

const char16_t* standardDelimiters(std::u16string_view name) {
  constexpr std::u16string_view kEscapedInDotForm = u"=+.\\";
  name = withoutLeadingBlanks(name);
  // \Tree is slash notation, because T needs no escape, while \=A is dot notation with an escaped
  // equals sign. A lone backslash counts as slash notation.
  const bool escapes = name.size() > 1 && kEscapedInDotForm.find(name[1]) != name.npos;
  return name.starts_with(u'\\') && !escapes ? SlashDelims : DotDelims;
}

const char16_t* trailingSeparator(std::u16string_view name, Notation notation) {
  name = withoutTrailingBlanks(name);
  if (!notation.rootRight() || !name.ends_with(notation.separator())) return nullptr;

  const char16_t* separator = &name.back();
  bool escaped = false;
  // Escapes pair up from the left, so only an odd run hides the separator: a\. gives null, but in
  // a\\. the dot is a real separator.
  for (name.remove_suffix(1); name.ends_with(notation.escape()); name.remove_suffix(1))
    escaped = !escaped;
  return escaped ? nullptr : separator;
}

}  // namespace vtx

using namespace vtx;

int32_t ValidateDelimiters(const char16_t* delimiters) {
  return isBuiltIn(delimiters) || followsTheRules(delimiters) ? 0
                                                              : DSMakeError(ERR_INVALID_DELIMITERS);
}

const char16_t* StandardDelims(const char16_t* name) {
  // Only two units are looked at below, so leading blanks must be gone by then.
  if (name != nullptr) EatWhite(&name);
  return standardDelimiters(textView(name, 2));
}

int32_t FindDelim(const char16_t* delimiters, int32_t fromClimb, char16_t unit) {
  return Notation{delimiters}.roleOf(unit, fromClimb != 0);
}

void EatWhite(const char16_t** position) {
  while (isBlank(**position)) ++*position;
}

const char16_t* TrailingDelim(int32_t length, const char16_t* name, const char16_t* delimiters) {
  return trailingSeparator(textView(name, length), delimitersFor(name, delimiters));
}
