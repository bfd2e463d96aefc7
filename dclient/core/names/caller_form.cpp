#include "dclient/core/names/caller_form.h"

#include <algorithm>

#include "dclient/core/names/tuned_names.h"
#include "dclient/core/server/ping.h"
#include "dsutil/memory/scratch.h"
#include "dsutil/names/dn_string.h"
#include "dsutil/names/espec.h"
#include "dsutil/names/relative.h"
#include "dsutil/names/split.h"
#include "dsutil/names/translate.h"
#include "dsutil/names/tuned_name.h"
#include "dsutil/output.h"
#include "dsutil/text/unicode_string.h"

namespace vtx {
namespace {

constexpr size_t kShortStringUnits = 512;

// Room to see that an RDN is too long.
using LongRDNBuffer = std::array<char16_t, 2 * (VTX_MAX_RDN_LENGTH + 1)>;

const char16_t* asUnits(const void* string) { return static_cast<const char16_t*>(string); }
const char* asChars(const void* string) { return static_cast<const char*>(string); }

WireString viewOf(std::u16string_view text) {
  return WireString{byteView(text.data(), text.size() * sizeof(char16_t))};
}

int32_t copyOut(ByteView bytes, ByteSpan out, uint32_t* size) {
  if (bytes.size() > out.size()) return DSMakeError(ERR_INSUFFICIENT_BUFFER);
  copyBytes(out.data(), bytes);
  setIfWanted(size, size32(bytes));
  return 0;
}

int32_t checkedTunedName(const void* name, ByteView& bytes) {
  const uint32_t size = SizeOfDN(name);
  if (size > VTX_TUNED_NAME_SIZE) return DSMakeError(ERR_ILLEGAL_DS_NAME);
  bytes = byteView(name, size);
  return 0;
}

int32_t readTunedDN(ContextHandle handle, Reader& reader, uint16_t type, ByteSpan out,
                    uint32_t* size) {
  const ByteView sent = reader.data();
  VTX_TRY(reader.error());
  const uint32_t length = tunedNameSize(sent);
  if (length > VTX_TUNED_NAME_SIZE) return DSMakeError(ERR_ILLEGAL_DS_NAME);
  if (type != TUNED_PARTIAL) return copyOut(sent.first(length), out, size);

  const char16_t* tree = nullptr;
  VTX_TRY(serverTreeName(handle, tree));
  AnyDN full;
  Writer writer{full};
  writeFullTune(writer, Reader{sent}, tree);
  return writer.ok() ? copyOut(writer.written(), out, size) : writer.error();
}

// Gives a name in the partial dot form its tree, and localizes it.
int32_t deliverDN(ContextHandle handle, const DContext& context, DNBuffer& name, ByteSpan out,
                  uint32_t* size) {
  if (IsPartialDotDN(kUpToTerminator, name.data()) != 0) {
    const char16_t* tree = nullptr;
    VTX_TRY(serverTreeName(handle, tree));
    VTX_TRY(ensureFullDN(name, tree));
  }
  return CallerForm{context}.localizeDN(name.data(), out, size);
}

}  // namespace

uint32_t CallerForm::sizeOf(const void* string) const {
  if (string == nullptr) return 0;
  return unicode() ? DSunisize(asUnits(string)) : size32(std::string_view{asChars(string)}) + 1;
}

uint32_t CallerForm::sizeOfDN(const void* name) const {
  return unicode() ? SizeOfDN(name) : sizeOf(name);
}

Conversion CallerForm::nameConversion() const {
  return {.codePage = locale_.codePage,
          .country = locale_.country,
          .noMap = locale_.localNoMap.data(),
          .uniNoMap = locale_.uniNoMap,
          .escape = frame_.escape(),
          .mayCut = false};
}

Conversion CallerForm::stringConversion() const {
  Conversion conversion = nameConversion();
  if (!context_.has(CTX_ESCAPE_UNMAPPABLE)) conversion.escape = 0;
  return conversion;
}

int32_t CallerForm::toUnicode(const void* string, std::span<char16_t> out) const {
  if (string == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  return unicode() ? viewOf(asUnits(string)).copyTo(out)
                   : fromLocal(nameConversion(), asChars(string), out);
}

int32_t CallerForm::fromUnicode(std::u16string_view text, ByteSpan out, uint32_t* size) const {
  return deliver(viewOf(text), nameConversion(), out, size);
}

int32_t CallerForm::viewAsUnicode(const void* string, std::span<char16_t> scratch,
                                  const char16_t*& text) const {
  const bool asItIs = unicode() && string != nullptr;
  text = asItIs ? asUnits(string) : scratch.data();
  return asItIs ? 0 : toUnicode(string, scratch);
}

int32_t CallerForm::deliver(WireString text, const Conversion& conversion, ByteSpan out,
                            uint32_t* size) const {
  if (unicode()) {
    setIfWanted(size, text.size());
    return text.copyTo(out);
  }
  size_t length = 0;
  VTX_TRY(toLocal(conversion, text, {reinterpret_cast<char*>(out.data()), out.size()}, &length));
  setIfWanted(size, static_cast<uint32_t>(length + 1));
  return 0;
}

int32_t CallerForm::expandDN(const void* name, NameSpan out, const char16_t* delimiters) const {
  DNBuffer scratch;
  const char16_t* relative = nullptr;
  VTX_TRY(viewAsUnicode(name, scratch, relative));
  return relativeToFullDN(relative, frame_.base(), out, delimiters);
}

int32_t CallerForm::standardizeDN(const void* name, char16_t* out) const {
  if (!unicode() || name == nullptr || IsTunedName(name, nullptr) == 0) {
    return expandDN(name, {out, VTX_MAX_DN_LENGTH + 1}, SlashDelims);
  }
  ByteView tuned;
  VTX_TRY(checkedTunedName(name, tuned));
  copyBytes(out, tuned);
  return 0;
}

int32_t CallerForm::localizeDN(const char16_t* full, ByteSpan out, uint32_t* size) const {
  DNBuffer relative;
  VTX_TRY(fullToRelativeDN(full, nullptr, frame_.base(), relative));
  // In UTF-16 a name that begins with the marker would be taken for a tuned name, and measured by
  // counts that it does not have.
  if (unicode() && relative[0] == kTunedMarker) return DSMakeError(ERR_ILLEGAL_DS_NAME);
  // A caller gives a DN the room of its form, however much more the area around it has, so a name
  // whose 8-bit form is longer than VTX_LOCAL_DN_SIZE is refused rather than written past that.
  out = out.first(std::min<size_t>(out.size(), maxDNTextSize()));
  return fromUnicode(relative.data(), out, size);
}

void CallerForm::writeString(Writer& writer, const void* string) const {
  if (unicode() || string == nullptr) {
    writer.string(asUnits(string));
    return;
  }
  Scratch<char16_t, kShortStringUnits> units;
  if (!writer.check(units.resize(sizeOf(string))).ok()) return;
  if (writer.check(toUnicode(string, units.span())).ok()) writer.string(units.data());
}

void CallerForm::writeTranslated(Writer& writer, const void* rdn, size_t maxLength,
                                 int32_t tooLong) const {
  if (rdn == nullptr) {
    writer.u32(0);
    return;
  }
  LongRDNBuffer scratch;
  const char16_t* text = nullptr;
  if (!writer.check(viewAsUnicode(rdn, scratch, text)).ok()) return;

  RDNBuffer translated;
  NameBuilder builder{NameSpan{translated}.first(maxLength + 1)};
  if (DSunilen(text) > maxLength) writer.fail(tooLong);
  if (writer.ok()) writer.check(appendRDN(builder, text, frame_.delimiters(), SlashDelims));
  if (!builder.fits()) writer.fail(tooLong);
  writer.string(builder.text());
}

void CallerForm::writeSchemaName(Writer& writer, const void* name) const {
  if (!context_.hasExtended(CTXE_TRANSLATE_SCHEMA_NAMES)) return writeString(writer, name);
  writeTranslated(writer, name, VTX_MAX_SCHEMA_NAME_LENGTH, ERR_INSUFFICIENT_BUFFER);
}

void CallerForm::writeRDN(Writer& writer, const void* rdn) const {
  writeTranslated(writer, rdn, VTX_MAX_RDN_LENGTH, ERR_INVALID_RDN);
}

void CallerForm::writeDN(Writer& writer, const void* name) const {
  const bool asESpec = context_.has(CTX_ESPEC_ON_WIRE);
  if (context_.has(CTX_ESPEC_NAMES)) {
    if (name == nullptr) {
      writer.fail(ERR_INVALID_PARAMETER);
    } else if (const auto& spec = *static_cast<const ESpec*>(name); asESpec) {
      writeESpec(writer, spec);
    } else {
      writeESpecAsOldDN(writer, nullptr, spec);
    }
  } else if (name == nullptr || (unicode() && IsTunedName(name, nullptr) != 0)) {
    ByteView raw;
    writer.check(checkedTunedName(name, raw));
    if (asESpec) writer.fail(ERR_NOT_IMPLEMENTED);
    writer.data(raw);
  } else if (DNBuffer full; writer.check(expandDN(name, full, SlashDelims)).ok()) {
    asESpec ? writeESpec(writer, especOfName(full.data()))
            : writeDNString(writer, nullptr, full.data());
  }
}

int32_t CallerForm::readString(Reader& reader, ByteSpan out, uint32_t* size) const {
  const WireString text = reader.string();
  return reader.ok() ? deliver(text, stringConversion(), out, size) : reader.error();
}

int32_t CallerForm::readTranslated(Reader& reader, size_t maxLength, ByteSpan out,
                                   uint32_t* size) const {
  const WireString sent = reader.string();
  VTX_TRY(reader.error());
  RDNBuffer text;
  VTX_TRY(sent.copyTo(NameSpan{text}.first(maxLength + 1)));

  RDNBuffer translated;
  NameBuilder builder{NameSpan{translated}.first(maxLength + 1)};
  VTX_TRY(appendRDN(builder, text.data(), SlashDelims, frame_.delimiters()));
  if (!builder.fits()) return DSMakeError(ERR_INSUFFICIENT_BUFFER);
  return deliver(viewOf(builder.text()), stringConversion(), out, size);
}

int32_t CallerForm::readSchemaName(Reader& reader, ByteSpan out, uint32_t* size) const {
  if (!context_.hasExtended(CTXE_TRANSLATE_SCHEMA_NAMES)) return readString(reader, out, size);
  return readTranslated(reader, VTX_MAX_SCHEMA_NAME_LENGTH, out, size);
}

int32_t CallerForm::readRDN(Reader& reader, ByteSpan out, uint32_t* size) const {
  return readTranslated(reader, VTX_MAX_RDN_LENGTH, out, size);
}

int32_t readDN(ContextHandle handle, Reader& reader, ByteSpan out, uint32_t* size) {
  return withContext(handle, [&](const DContext& context) {
    if (const std::optional<uint16_t> type = peekTunedType(reader)) {
      if (!context.has(CTX_UNICODE | CTX_TUNED_NAMES)) return DSMakeError(ERR_REMOTE_FAILURE);
      return readTunedDN(handle, reader, *type, out, size);
    }
    // A name that is well framed but illegal is not the reader's error.
    Reader item = reader;
    reader.string();
    DNBuffer name;
    readDNString(item, nullptr, name);
    return item.ok() ? deliverDN(handle, context, name, out, size) : item.error();
  });
}

int32_t treeDN(ContextHandle handle, ByteSpan out, uint32_t* size) {
  return withContext(handle, [&](const DContext& context) {
    DNBuffer empty{};
    return deliverDN(handle, context, empty, out, size);
  });
}

}  // namespace vtx
