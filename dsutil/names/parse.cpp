#include "dsutil/names/parse.h"

#include <algorithm>

#include "dsutil/error.h"
#include "dsutil/names/special_names.h"
#include "dsutil/text/unicode_string.h"

namespace vtx {
namespace {

int32_t illegalName() { return DSMakeError(ERR_ILLEGAL_DS_NAME); }

// Collects the components of a name, from just after its leading separator.
class DNParser {
 public:
  DNParser(PARSEDDN& parsed, const char16_t* next)
      : parsed_(parsed), notation_(parsed.delims), next_(next) {}

  int32_t parse() { return notation_.rootRight() ? parseRootRight() : parseRootLeft(); }

 private:
  int32_t parseRootLeft() {
    while (!atEnd()) {
      VTX_TRY(*next_ == notation_.climb() ? climb() : addComponent());
      skipSeparator();
    }
    return 0;
  }

  // One climb unit stays where it is, and each further one goes up a level.
  int32_t climb() {
    const size_t levels = skipClimbUnits() - 1;
    if (levels > parsed_.count || !(atEnd() || *next_ == notation_.separator()))
      return illegalName();
    parsed_.count -= static_cast<uint32_t>(levels);
    return 0;
  }

  int32_t parseRootRight() {
    bool endsWithTree = true;
    while (!atEnd()) {
      if (*next_ == notation_.climb()) {
        VTX_TRY(dropComponents(skipClimbUnits()));
      } else {
        VTX_TRY(addComponent());
        endsWithTree = skipSeparator();
      }
    }
    VTX_TRY(settleTree(endsWithTree));
    std::reverse(parsed_.rdn, parsed_.rdn + parsed_.count);
    return 0;
  }

  int32_t dropComponents(size_t count) {
    for (; count > 0; --count) {
      if (notation_.roleOf(*next_) != kOrdinaryUnit) return illegalName();
      VTX_TRY(skipComponent());
      skipSeparator();
    }
    return 0;
  }

  // Makes the last entry the tree's. Names that were joined to the virtual root end with it.
  int32_t settleTree(bool endsWithTree) {
    if (parsed_.count == 0) return illegalName();
    const std::u16string_view last = parsed_.text(parsed_.count - 1);
    if (findSpecialName(last, notation_.escape()) == rootName) {
      parsed_.rdn[parsed_.count - 1].length = 0;
    } else if (!endsWithTree) {
      return addEntry(next_);
    } else if (last.size() == 1 && last.front() == notation_.multiValue()) {
      --parsed_.count;
    }
    return 0;
  }

  int32_t addComponent() {
    const char16_t* start = next_;
    VTX_TRY(skipComponent());
    return addEntry(start);
  }

  int32_t addEntry(const char16_t* start) {
    const auto index = start - parsed_.name;
    const auto length = next_ - start;
    if (parsed_.count == VTX_MAX_RDN_COUNT || index > UINT16_MAX || length > VTX_MAX_RDN_LENGTH)
      return illegalName();
    parsed_.rdn[parsed_.count++] = {static_cast<uint16_t>(index), static_cast<uint8_t>(length)};
    return 0;
  }

  // Stops at the separator or the terminator.
  int32_t skipComponent() {
    const char16_t* valueStart = next_;
    for (; !atEnd() && *next_ != notation_.separator(); ++next_) {
      if (*next_ == notation_.typeSeparator()) {
        valueStart = next_ + 1;
      } else if (*next_ == notation_.escape()) {
        if (!notation_.canEscape(next_[1], next_ == valueStart)) return illegalName();
        ++next_;
      }
    }
    return 0;
  }

  size_t skipClimbUnits() {
    size_t count = 0;
    for (; *next_ == notation_.climb(); ++next_) ++count;
    return count;
  }

  // Gives whether there was one.
  bool skipSeparator() {
    if (atEnd()) return false;
    ++next_;
    return true;
  }

  bool atEnd() const { return *next_ == 0; }

  PARSEDDN& parsed_;
  const Notation notation_;
  const char16_t* next_;
};

// Parses the part that starts at `next`, and leaves that at the unit which ends it.
int32_t addPart(std::u16string_view rdn, Notation notation, size_t& next, PARSEDRDN& parsed) {
  const size_t start = next;
  size_t valueStart = start;
  for (; next < rdn.size(); ++next) {
    const char16_t unit = rdn[next];
    if (unit == notation.separator() || unit == notation.multiValue()) break;
    if (unit == notation.typeSeparator()) {
      if (valueStart != start) return illegalName();
      valueStart = next + 1;
    } else if (unit == notation.escape()) {
      const bool startsValue = next == valueStart;
      if (++next == rdn.size() || !notation.canEscape(rdn[next], startsValue)) return illegalName();
    }
  }

  const uint32_t flags = valueStart != start ? PARSEDRDN::kTyped : 0;
  if (parsed.count > 0 && flags != parsed.flags) return illegalName();
  if (parsed.count == PARSEDRDN::kMaxParts || next + 1 > UINT8_MAX) return illegalName();
  parsed.flags = flags;
  parsed.part[parsed.count++] = {static_cast<uint8_t>(start), static_cast<uint8_t>(valueStart)};
  parsed.part[parsed.count].start = static_cast<uint8_t>(next + 1);
  return 0;
}

}  // namespace

int32_t parseRDN(std::u16string_view rdn, Notation notation, PARSEDRDN& parsed) {
  if (notation.rootRight() && rdn.starts_with(notation.separator())) return illegalName();
  parsed.name = rdn.data();
  parsed.delims = notation.set();
  parsed.count = 0;

  size_t next = 0;
  do {
    VTX_TRY(addPart(rdn, notation, next, parsed));
  } while (next < rdn.size() && rdn[next++] == notation.multiValue());
  return 0;
}

}  // namespace vtx

using namespace vtx;

int32_t ParseDN(const char16_t* name, const char16_t* delimiters, PARSEDDN* parsed) {
  parsed->name = name;
  parsed->delims = delimitersFor(name, delimiters);
  parsed->count = 0;
  VTX_TRY(ValidateDelimiters(parsed->delims));
  if (name == nullptr) return illegalName();

  EatWhite(&name);
  if (*name != Notation{parsed->delims}.separator()) return illegalName();
  return DNParser{*parsed, name + 1}.parse();
}

int32_t ParseRDN(const char16_t* rdn, const char16_t* delimiters, PARSEDRDN* parsed) {
  VTX_TRY(ValidateDelimiters(delimiters));
  return rdn == nullptr ? illegalName() : parseRDN(rdn, delimiters, *parsed);
}
