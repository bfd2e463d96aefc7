#include "tests/support/directory/names.h"

#include <algorithm>
#include <stdexcept>

#include "vtx/names.h"

namespace vtx::test {
namespace {

constexpr uint16_t kTunedMarker = 0xFFFF;
constexpr uint16_t kTunedPlain = 0;
constexpr uint16_t kTunedPartial = 1;
constexpr uint16_t kTunedFull = 3;

struct Notation {
  char16_t separator;
  char16_t escape;
};
constexpr Notation kSlash{u'\\', u'\''};
constexpr Notation kDot{u'.', u'\\'};

// In the order of the text, after the separator that may lead it.
Path split(std::u16string_view text, Notation notation) {
  const uint32_t start = text.starts_with(notation.separator) ? 1 : 0;
  Path path{{.offset = start}};
  for (uint32_t i = start; i < text.size(); ++i) {
    if (text[i] == notation.separator) {
      path.push_back({.offset = i + 1});
    } else {
      path.back().rdn += text.at(text[i] == notation.escape ? ++i : i);
    }
  }
  return path;
}

std::u16string escaped(std::u16string_view rdn, Notation notation) {
  std::u16string text;
  for (const char16_t unit : rdn) {
    if (unit == notation.separator || unit == notation.escape) text += notation.escape;
    text += unit;
  }
  return text;
}

Path readTunedName(Parser name) {
  name.u16();
  const uint16_t type = name.u16();
  if (type == kTunedPlain) return parseName(name.string());

  Path path(type == kTunedPartial ? 1 : 0);
  for (uint32_t left = name.u32(); left > 0; --left) {
    name.align().u32();
    Bytes creationTime = name.raw(sizeof(TIMESTAMP));
    path.push_back({split(name.string(), kDot).front().rdn, std::move(creationTime)});
  }
  return path;
}

// The name of a specifier, which follows its delimiters.
Path readDelimitedName(Parser& record) {
  if (!record.string().empty()) throw std::runtime_error{"a notation that this server lacks"};
  return parseName(record.align().string());
}

void skipReferral(Parser& record) {
  for (uint32_t left = record.u32(); left > 0; --left) {
    record.align().u32();
    record.counted();
  }
}

}  // namespace

Path parseName(std::u16string_view text) {
  if (text.starts_with(kSlash.separator)) return split(text, kSlash);
  if (text == u"[Root]") return Path(1);

  Path path = split(text, kDot);
  path.back().rdn.empty() ? path.pop_back() : path.push_back({});
  std::reverse(path.begin(), path.end());
  return path;
}

Path readName(Parser& message) {
  const Bytes name = message.counted();
  if (!name.empty() && Parser{name}.u16() == kTunedMarker) return readTunedName(Parser{name});
  return parseName(Parser{Bytes{}.counted(name)}.string());
}

Specifier readSpecifier(Parser& message) {
  Parser record{message.counted()};
  switch (record.u32()) {
    case ESPEC_NAME: return {readDelimitedName(record)};
    case ESPEC_ENTRY_ID: return {.entryID = record.u32()};
    case ESPEC_REFERRAL: skipReferral(record); return readSpecifier(record.align());
    case ESPEC_TUNED: {
      Parser times{record.raw(record.u32() * sizeof(TIMESTAMP))};
      Path path = readDelimitedName(record);
      for (NamePart& part : path) part.creationTime = times.raw(sizeof(TIMESTAMP));
      return {path};
    }
    default: throw std::runtime_error{"a specifier that this server lacks"};
  }
}

std::u16string rdnText(std::u16string_view rdn, NameForm form) {
  return escaped(form.typeless ? withoutType(rdn) : rdn, kSlash);
}

std::u16string fullName(const Entry& entry, NameForm form) {
  std::u16string text;
  for (const Entry* step : entry.lineage()) text += kSlash.separator + rdnText(step->rdn, form);
  return text;
}

void writeName(Bytes& message, const Entry& entry, NameForm form) {
  if (!form.tuned) {
    message.string(fullName(entry, form));
    return;
  }
  const std::vector<const Entry*> lineage = entry.lineage();
  Bytes name = Bytes{}.u16(kTunedMarker).u16(kTunedFull).u32(lineage.size());
  for (const Entry* step : lineage)
    name.align().u32(0).raw(step->creationTime()).string(escaped(step->rdn, kDot));
  message.counted(name);
}

}  // namespace vtx::test
