#include "dsutil/names/special_names.h"

#include "dsutil/bytes.h"
#include "dsutil/names/delimiters.h"
#include "dsutil/text/case_folding.h"
#include "dsutil/text/unicode_string.h"

constexpr char16_t rootName[] = u"[Root]";
constexpr char16_t evilSelfName[] = u"[Self][Inheritance Mask]";
constexpr char16_t publicName[] = u"[Public]";
constexpr char16_t creatorName[] = u"[Creator]";
constexpr char16_t selfName[] = u"[Self]";
constexpr char16_t maskName[] = u"[Inheritance Mask]";
constexpr char16_t supervisorName[] = u"[Supervisor]";
constexpr char16_t rootTemplateName[] = u"[Root Template]";
constexpr char16_t anythingName[] = u"[Anything]";
constexpr char16_t nothingName[] = u"[Nothing]";
constexpr char16_t thisName[] = u"[This]";
constexpr char16_t dynamicDNName[] = u"[DynamicDN]";
constexpr uint32_t charsInRootName = vtx::size32(rootName) - 1;
constexpr uint32_t charsInPublicName = vtx::size32(publicName) - 1;

constexpr char16_t utnDotVRoot[] = u".+.";

constexpr char16_t utnPseudoServerName[] = u"[Pseudo Server]";
constexpr char16_t utnSchemaRoot[] = u"[Schema Root]";
constexpr char16_t utnAllAttrsRightsName[] = u"[All Attributes Rights]";
constexpr char16_t utnEntryRightsName[] = u"[Entry Rights]";
constexpr char16_t utnWRQServerName[] = u"WRQ Server";
constexpr char16_t utnObjectClass[] = u"Object Class";
constexpr char16_t networkAddressName[] = u"Network Address";
constexpr char16_t publicKeyName[] = u"Public Key";
constexpr char16_t guidName[] = u"Guid";

namespace vtx {

const char16_t* findSpecialName(std::u16string_view text, char16_t escape) {
  static constexpr std::u16string_view kSpecialNames[] = {
      rootName,       evilSelfName,     publicName,   creatorName, selfName, maskName,
      supervisorName, rootTemplateName, anythingName, nothingName, thisName, dynamicDNName};

  // Nearly every name is settled by its last unit.
  text = withoutTrailingBlanks(text);
  if (text.empty() || fold(text.back()) != u']') return nullptr;

  for (const std::u16string_view special : kSpecialNames) {
    if (sameName(text, special, escape, Notation{DotDelims}.escape())) return special.data();
  }
  return nullptr;
}

}  // namespace vtx

using namespace vtx;

const char16_t* IsSpecialDN(int32_t length, const char16_t* name, const char16_t* delimiters) {
  std::u16string_view text = withoutLeadingBlanks(textView(name, length));
  const Notation notation = delimiters != nullptr ? delimiters : standardDelimiters(text);
  if (!text.starts_with(notation.separator())) return nullptr;
  text.remove_prefix(1);

  if (notation.rootRight()) {
    const char16_t* end = trailingSeparator(text, notation);
    if (end == nullptr) return nullptr;
    text = {text.data(), end};
  }
  return findSpecialName(text, notation.escape());
}
