#include "dsutil/names/translate.h"

#include "dsutil/bytes.h"
#include "dsutil/output.h"
#include "dsutil/text/unicode_string.h"

namespace vtx {
namespace {

// Writes one RDN so that text never reads as structure in the target notation.
class RDNWriter {
 public:
  RDNWriter(NameBuilder& out, Notation notation)
      : out_(out),
        notation_(notation),
        start_(out.length()),
        partStart_(start_),
        valueStart_(start_) {}

  void text(char16_t unit) {
    const int32_t role = notation_.roleOf(unit, out_.length() == start_);
    if (role != kOrdinaryUnit && role != DELIMITER_WILDCARD) out_.put(notation_.escape());
    out_.put(unit);
  }

  // An escape stays only where the target has a use for it.
  void escapedText(char16_t unit) {
    if (notation_.canEscape(unit, out_.length() == valueStart_)) out_.put(notation_.escape());
    out_.put(unit);
  }

  void nextPart() { partStart_ = out_.put(notation_.multiValue()).length(); }

  void endType() {
    if (notation_.typed()) {
      valueStart_ = out_.put(notation_.typeSeparator()).length();
    } else {
      out_.cutTo(partStart_);
    }
  }

 private:
  NameBuilder& out_;
  const Notation notation_;
  const size_t start_;
  size_t partStart_;
  size_t valueStart_;
};

int32_t appendCheckedRDN(NameBuilder& out, std::u16string_view rdn, const char16_t* from,
                         const char16_t* to) {
  VTX_TRY(ValidateDelimiters(from));
  VTX_TRY(ValidateDelimiters(to));
  return appendRDN(out, rdn, from, to);
}

int32_t appendLDAPName(NameBuilder& out, const char16_t* name) {
  PARSEDDN parsed;
  VTX_TRY(ParseDN(name, nullptr, &parsed));
  if (parsed.count == 0 || parsed.lacksTreeName()) return DSMakeError(ERR_ILLEGAL_DS_NAME);
  return appendEntries(out, parsed, 1, LDAPDelims);
}

}  // namespace

int32_t appendRDN(NameBuilder& out, std::u16string_view rdn, Notation from, Notation to) {
  RDNWriter writer{out, to};
  size_t valueStart = 0;
  for (size_t i = 0; i < rdn.size(); ++i) {
    const bool startsValue = i == valueStart;
    switch (from.roleOf(rdn[i], startsValue)) {
      case kOrdinaryUnit: writer.text(rdn[i]); break;
      case DELIMITER_CLIMB:
        if (i == 0) {
          out.put(to.climb());
        } else {
          writer.text(rdn[i]);  // After a type nothing climbs.
        }
        break;
      case DELIMITER_WILDCARD: out.put(to.wildcard()); break;
      case DELIMITER_MULTI_VALUE: writer.nextPart(); break;
      case DELIMITER_TYPE:
        writer.endType();
        valueStart = i + 1;
        break;
      case DELIMITER_ESCAPE:
        if (++i == rdn.size() || !from.canEscape(rdn[i], startsValue))
          return DSMakeError(ERR_ILLEGAL_DS_NAME);
        writer.escapedText(rdn[i]);
        break;
      case DELIMITER_END: return 0;
      default: return DSMakeError(ERR_ILLEGAL_DS_NAME);
    }
  }
  return 0;
}

int32_t appendEntries(NameBuilder& out, const PARSEDDN& parsed, uint32_t first, Notation to) {
  for (uint32_t step = 0; first + step < parsed.count; ++step) {
    if (step > 0) out.put(to.separator());
    const size_t start = out.length();
    const uint32_t index = to.rootRight() ? parsed.count - 1 - step : first + step;
    VTX_TRY(appendRDN(out, parsed.text(index), parsed.delims, to));
    // The separators round an empty RDN would read as a climb, or as the name of its parent.
    if (out.length() == start) return DSMakeError(ERR_ILLEGAL_DS_NAME);
  }
  return 0;
}

int32_t translateRDN(std::u16string_view rdn, const char16_t* from, NameSpan out,
                     const char16_t* to) {
  NameBuilder builder{out};
  VTX_TRY(appendCheckedRDN(builder, rdn, from, to));
  return builder.finish();
}

int32_t translateParsedDN(uint32_t skip, const PARSEDDN& parsed, NameSpan out, const char16_t* to) {
  if (parsed.lacksTreeName()) return DSMakeError(ERR_ILLEGAL_DS_NAME);
  VTX_TRY(ValidateDelimiters(to));
  const Notation notation{to};

  NameBuilder builder{out};
  if (skip == 0) builder.put(notation.separator());
  VTX_TRY(appendEntries(builder, parsed, skip, notation));
  if (notation.rootRight()) {
    if (parsed.count == 0) builder.put(notation.multiValue());
    if (skip == 0) builder.put(notation.separator());
  }
  return builder.finish();
}

int32_t translateDN(const char16_t* name, const char16_t* from, NameSpan out, const char16_t* to) {
  PARSEDDN parsed;
  VTX_TRY(ParseDN(name, from, &parsed));
  return translateParsedDN(0, parsed, out, to);
}

int32_t translateToLDAP(const char16_t* name, NameSpan out) {
  NameBuilder builder{out};
  VTX_TRY(appendLDAPName(builder, name));
  return builder.finish();
}

}  // namespace vtx

using namespace vtx;

int32_t TranslateRDN(int32_t length, const char16_t* rdn, const char16_t* from, uint32_t* outLength,
                     char16_t* out, const char16_t* to) {
  return TranslateRDNEx(length, rdn, from, outLength, out, to, 0);
}

int32_t TranslateRDNEx(int32_t length, const char16_t* rdn, const char16_t* from,
                       uint32_t* outLength, char16_t* out, const char16_t* to, uint32_t capacity) {
  NameBuilder builder{capacity == 0 ? unsizedName(out) : NameSpan{out, capacity}};
  VTX_TRY(appendCheckedRDN(builder, textView(rdn, length), from, to));
  setIfWanted(outLength, size32(builder.text()));
  return 0;
}

int32_t StripEscapeFromRDN(int32_t length, const char16_t* rdn, const char16_t* delimiters,
                           uint32_t* outLength, char16_t* out) {
  VTX_TRY(ValidateDelimiters(delimiters));
  const Notation notation{delimiters};
  const std::u16string_view text = textView(rdn, length);

  uint32_t written = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == notation.escape() && (++i == text.size() || !notation.canEscape(text[i], true)))
      return DSMakeError(ERR_ILLEGAL_DS_NAME);
    out[written++] = text[i];
  }
  setIfWanted(outLength, written);
  return 0;
}

int32_t TranslateParsedDN(uint32_t skip, const PARSEDDN* parsed, char16_t* out,
                          const char16_t* to) {
  return translateParsedDN(skip, *parsed, unsizedName(out), to);
}

int32_t TranslateDN(const char16_t* name, const char16_t* from, char16_t* out, const char16_t* to) {
  return translateDN(name, from, unsizedName(out), to);
}

int32_t TranslateToLDAP(const char16_t* name, char16_t* out) {
  if (out != nullptr) return translateToLDAP(name, unsizedName(out));
  NameBuilder nowhere{NameSpan{}};
  return appendLDAPName(nowhere, name);
}
