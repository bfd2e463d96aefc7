#include "dsutil/names/relative.h"

#include "dsutil/names/compare.h"
#include "dsutil/names/translate.h"
#include "dsutil/text/unicode_string.h"

namespace vtx {
namespace {

// A name is shortened only when it shares more than the tree with the base, and is near it.
constexpr uint32_t kMinCommonDepth = 2;
constexpr uint32_t kMaxClimb = 2;

// In a root-right notation a name of nothing but separators climbs a level for each.
bool onlyClimbs(std::u16string_view name, Notation notation) {
  return name.find_first_not_of(notation.climb()) == std::u16string_view::npos;
}

bool isFull(std::u16string_view name, Notation notation) {
  if (!name.starts_with(notation.separator())) return false;
  return !notation.rootRight() || (name.size() > 1 && name[1] != notation.separator());
}

// The parser does the climbing.
int32_t join(std::u16string_view relative, const PARSEDDN& base, NameSpan out) {
  const Notation notation{base.delims};
  const std::u16string_view baseName = withoutLeadingBlanks(base.name);
  NameBuilder joined{out};
  if (notation.rootRight()) {
    if (!onlyClimbs(relative, notation)) joined.put(notation.separator());
    return joined.put(relative).put(baseName).finish();
  }
  joined.put(baseName);
  if (base.count > 0 && !relative.empty()) joined.put(notation.separator());
  return joined.put(relative).finish();
}

}  // namespace

int32_t relativeToFullDN(const char16_t* relative, const PARSEDDN& base, NameSpan out,
                         const char16_t* to) {
  std::array<char16_t, 2 * VTX_MAX_DN_LENGTH + 1> joined;
  const char16_t* full = relative;
  if (!isFull(textView(relative, 2), base.delims)) {
    VTX_TRY(join(textView(relative), base, joined));
    full = joined.data();
  }
  return translateDN(full, base.delims, withinDNLimit(out), to != nullptr ? to : base.delims);
}

int32_t fullToRelativeDN(const char16_t* name, const char16_t* delimiters, const PARSEDDN& base,
                         NameSpan out) {
  PARSEDDN parsed;
  VTX_TRY(ParseDN(name, delimiters, &parsed));
  if (parsed.lacksTreeName()) return DSMakeError(ERR_ILLEGAL_DS_NAME);

  const uint32_t common = commonDepth(parsed, base);
  const uint32_t climb = base.count - common;
  if (climb > 0 && (common < kMinCommonDepth || climb > kMaxClimb))
    return translateParsedDN(0, parsed, out, base.delims);

  const Notation notation{base.delims};
  const bool descends = parsed.count > common;
  NameBuilder builder{out};
  if (!notation.rootRight() && (climb > 0 || !descends)) {
    builder.repeat(notation.climb(), climb + 1);
    if (descends) builder.put(notation.separator());
  }
  VTX_TRY(appendEntries(builder, parsed, common, notation));
  if (notation.rootRight()) builder.repeat(notation.climb(), climb);
  return builder.finish();
}

}  // namespace vtx

using namespace vtx;

int32_t RelativeToFullDN(const char16_t* relative, const PARSEDDN* base, char16_t* out,
                         const char16_t* to) {
  return relativeToFullDN(relative, *base, unsizedName(out), to);
}

int32_t MakeFullDN(const char16_t* delimiters, const char16_t* relative, const char16_t* baseName,
                   char16_t* out) {
  PARSEDDN base;
  VTX_TRY(ParseDN(baseName, delimiters, &base));
  return RelativeToFullDN(relative, &base, out, nullptr);
}

int32_t FullToRelativeDN(const char16_t* name, const char16_t* delimiters, const PARSEDDN* base,
                         char16_t* out) {
  return fullToRelativeDN(name, delimiters, *base, unsizedName(out));
}
