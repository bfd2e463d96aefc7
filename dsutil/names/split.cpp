#include "dsutil/names/split.h"

#include "dsutil/names/special_names.h"
#include "dsutil/names/translate.h"
#include "dsutil/text/unicode_string.h"

namespace vtx {
namespace {

// A tree name may come with a type, as in T=.
constexpr size_t kMaxTypedTreeNameLength = VTX_MAX_TREE_NAME_LENGTH + 2;

int32_t writeParent(const PARSEDDN& parsed, NameSpan out) {
  const Notation notation{parsed.delims};
  const char16_t separator = notation.separator();
  NameBuilder parent{out};
  if (parsed.count == 1) {
    parent.put(separator);
    if (notation.rootRight()) parent.put(notation.multiValue()).put(separator);
  } else if (!notation.rootRight()) {
    parent.put({parsed.name, parsed.rdn[parsed.count - 1].start - size_t{1}});
  } else if (parsed.count == 2 && parsed.lacksTreeName()) {
    parent.put(separator).put(rootName).put(separator);
  } else {
    parent.put(separator).put(parsed.name + parsed.rdn[parsed.count - 2].start);
  }
  return parent.finish();
}

int32_t writePartial(const PARSEDDN& parsed, NameSpan out) {
  const Notation notation = Notation{parsed.delims}.typed() ? DotDelims : TypelessDotDelims;
  NameBuilder partial{out};
  if (parsed.count > 1) partial.put(notation.separator());
  VTX_TRY(appendEntries(partial, parsed, 1, notation));
  return partial.finish();
}

int32_t writeTreeName(const PARSEDDN& parsed, NameSpan out) {
  if (parsed.rdn[0].length > kMaxTypedTreeNameLength) return DSMakeError(ERR_INVALID_PARAMETER);
  TreeNameBuffer buffer;
  NameBuilder tree{buffer};
  VTX_TRY(appendRDN(tree, parsed.text(0), parsed.delims, TypelessDotDelims));
  if (!tree.fits()) return DSMakeError(ERR_INVALID_PARAMETER);
  return NameBuilder{out}.put(tree.text()).finish();
}

// Writes the tree name between dots after the first `kept` units.
int32_t appendTreeName(NameSpan name, size_t kept, std::u16string_view treeName) {
  if (treeName.empty()) return DSMakeError(ERR_ILLEGAL_DS_NAME);
  return NameBuilder{name, kept}.put(u'.').put(treeName).put(u'.').finish();
}

}  // namespace

int32_t splitDN(const char16_t* name, const char16_t* delimiters, NameSpan parent, NameSpan rdn) {
  PARSEDDN parsed;
  VTX_TRY(ParseDN(name, delimiters, &parsed));
  if (parsed.count == 0) return DSMakeError(ERR_ILLEGAL_DS_NAME);
  if (!rdn.empty()) VTX_TRY(NameBuilder{rdn}.put(parsed.text(parsed.count - 1)).finish());
  return parent.empty() ? 0 : writeParent(parsed, parent);
}

int32_t dnToPartialDot(const char16_t* name, const char16_t* delimiters, NameSpan partial,
                       NameSpan treeName) {
  PARSEDDN parsed;
  VTX_TRY(ParseDN(name, delimiters, &parsed));
  if (parsed.count == 0 ||
      (parsed.count == 1 && IsSpecialDN(kUpToTerminator, name, parsed.delims) != nullptr))
    return DSMakeError(ERR_INVALID_PARAMETER);

  if (!partial.empty()) VTX_TRY(writePartial(parsed, partial));
  return treeName.empty() ? 0 : writeTreeName(parsed, treeName);
}

int32_t ensureFullDN(NameSpan name, const char16_t* treeName) {
  if (name.empty() || name.front() == 0) return appendTreeName(name, 0, textView(treeName));

  PARSEDDN parsed;
  VTX_TRY(ParseDN(name.data(), nullptr, &parsed));
  if (parsed.delims != DotDelims || !parsed.lacksTreeName()) return 0;

  const size_t kept = parsed.count > 1 ? parsed.rdn[1].start + parsed.rdn[1].length
                                       : textView(name.data()).find(u'.');
  return appendTreeName(name, kept, textView(treeName));
}

int32_t checkSameTree(std::u16string_view first, std::u16string_view second) {
  const char16_t escape = Notation{DotDelims}.escape();
  const bool same = first.empty() || second.empty() || sameName(first, second, escape, escape);
  return same ? 0 : DSMakeError(ERR_DIFFERENT_TREE);
}

}  // namespace vtx

using namespace vtx;

int32_t SplitDN(const char16_t* name, const char16_t* delimiters, char16_t* parent, char16_t* rdn) {
  return splitDN(name, delimiters, unsizedName(parent), unsizedName(rdn));
}

int32_t IsPartialDotDN(int32_t length, const char16_t* name) {
  const std::u16string_view text = textView(name, length);
  return standardDelimiters(text) == DotDelims && trailingSeparator(text, DotDelims) == nullptr;
}

int32_t DNToPartialDot(const char16_t* name, const char16_t* delimiters, char16_t* partial,
                       char16_t* treeName) {
  return dnToPartialDot(name, delimiters, unsizedName(partial), unsizedName(treeName));
}

int32_t EnsureFullDN(char16_t* name, const char16_t* treeName) {
  return ensureFullDN(unsizedName(name), treeName);
}
