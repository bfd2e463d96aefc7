/*
 * Puts DNs on the wire without the parts that the reader can restore, and restores them on
 * reading. writeDN deals with absent, tuned and special names first, then chooses writeWithTree or
 * writeWithinTree by whether a tree name is given. On the way back restoreName adds the dot and
 * the tree, so both sides must agree on treeName.
 */
#include "dsutil/names/dn_string.h"

#include "dsutil/names/special_names.h"
#include "dsutil/names/split.h"
#include "dsutil/names/translate.h"
#include "dsutil/names/tuned_name.h"
#include "dsutil/text/unicode_string.h"
#include "dsutil/wire/cursor.h"

namespace vtx {
namespace {

int32_t writeTuned(Writer& writer, const void* name) {
  const uint32_t size = tunedNameSize(byteView(name, VTX_TUNED_NAME_SIZE));
  if (size == kMalformedName) return DSMakeError(ERR_ILLEGAL_DS_NAME);
  return writer.data(byteView(name, size)).error();
}

int32_t writeWithTree(Writer& writer, const char16_t* dn, Notation notation) {
  if (notation.sameDelimiters(SlashDelims)) return writer.string(dn).error();

  if (notation.sameDelimiters(DotDelims)) {
    const std::u16string_view text = withoutLeadingBlanks(dn);
    // The leading dot must be there, and it is not sent: .CN=A.O=B.TREE. goes out as
    // CN=A.O=B.TREE. with its final dot.
    if (!text.starts_with(u'.')) return DSMakeError(ERR_ILLEGAL_DS_NAME);
    return writer.string(text == utnDotVRoot ? u"." : text.substr(1)).error();
  }

  DNBuffer translated;
  VTX_TRY(translateDN(dn, notation.set(), translated, SlashDelims));
  return writer.string(translated.data()).error();
}

int32_t writeWithinTree(Writer& writer, const char16_t* treeName, const char16_t* dn,
                        Notation notation) {
  DNBuffer partial;
  TreeNameBuffer ownTree;
  VTX_TRY(dnToPartialDot(dn, notation.set(), partial, ownTree));
  // Checked before anything is written, since the tree name is dropped from the text. An empty
  // partial name is the root of the tree and goes out as rootName; otherwise &partial[1] skips the
  // leading dot.
  VTX_TRY(checkSameTree(treeName, ownTree.data()));
  return writer.string(partial[0] == 0 ? rootName : &partial[1]).error();
}

int32_t writeDN(Writer& writer, const char16_t* treeName, const char16_t* dn,
                const char16_t* delimiters) {
  if (dn == nullptr || *dn == 0) return writer.u32(0).error();
  // Comes before the choice of delimiters, which would read a tuned name as text.
  if (*dn == kTunedMarker) return writeTuned(writer, dn);

  delimiters = delimitersFor(dn, delimiters);
  VTX_TRY(ValidateDelimiters(delimiters));
  if (const char16_t* special = IsSpecialDN(kUpToTerminator, dn, delimiters))
    return writer.string(special).error();
  return treeName == nullptr ? writeWithTree(writer, dn, delimiters)
                             : writeWithinTree(writer, treeName, dn, delimiters);
}

bool needsLeadingDot(WireString text) {
  if (text.empty() || text[0] == 0) return false;
  // StandardDelims takes terminated text and decides by two units, so those are copied. \Tree is
  // left as it is, while \.A starts with an escape and gets a dot.
  const char16_t start[] = {text[0], text.length() > 1 ? text[1] : u'\0', 0};
  return start[0] != u'\\' || StandardDelims(start) != SlashDelims;
}

int32_t restoreName(WireString received, const char16_t* treeName, NameSpan out) {
  const bool dotted = needsLeadingDot(received);
  const size_t start = dotted ? 1 : 0;
  // Leaves a place for the terminator: in a span of 10, a dotted name of 8 units passes and one of
  // 9 fails.
  if (start + received.length() >= out.size()) return DSMakeError(ERR_ILLEGAL_DS_NAME);
  VTX_TRY(received.copyTo(out.subspan(start)));
  if (!dotted) return 0;

  out[0] = u'.';
  const std::u16string_view text = &out[start];
  if (text.starts_with(u'.')) return DSMakeError(ERR_ILLEGAL_DS_NAME);
  // A closing dot shows that the name already carries its tree.
  if (trailingSeparator(text, DotDelims) != nullptr) return 0;

  const char16_t* special = findSpecialName(text, Notation{DotDelims}.escape());
  // A special name is closed with a dot and gets no tree. rootName goes on to ensureFullDN, the
  // reverse of what writeWithinTree does with an empty partial name.
  if (special != nullptr && special != rootName)
    return NameBuilder{out, start + text.size()}.put(u'.').finish();
  return treeName == nullptr ? 0 : ensureFullDN(out, treeName);
}

}  // namespace

void writeDNString(Writer& writer, const char16_t* treeName, const char16_t* dn,
                   const char16_t* delimiters) {
  writer.check(writeDN(writer, treeName, dn, delimiters));
}

void readDNString(Reader& reader, const char16_t* treeName, NameSpan out) {
  const WireString received = reader.string();
  if (reader.ok()) reader.check(restoreName(received, treeName, withinDNLimit(out)));
}

}  // namespace vtx

using namespace vtx;

int32_t WPutDNString(uint8_t** cursor, const uint8_t* limit, const char16_t* treeName,
                     const char16_t* dn, const char16_t* delimiters) {
  return writeAt(cursor, limit,
                 [&](Writer& writer) { writeDNString(writer, treeName, dn, delimiters); });
}

int32_t WGetDNString(const uint8_t** cursor, const uint8_t* limit, const char16_t* treeName,
                     char16_t* out) {
  if (out == nullptr) return WGetString(cursor, limit, 0, nullptr);
  // `out` comes without a size, so the caller must provide VTX_DN_SIZE bytes, the limit that
  // readDNString keeps to.
  return readAt(cursor, limit,
                [&](Reader& reader) { readDNString(reader, treeName, unsizedName(out)); });
}
