// Finding the RDNs of a name and the parts of an RDN. The results are indexes into the caller's
// text, which must outlive them, as must the delimiter set. Entries beyond the count are never
// touched, so the records need no initialising.
#pragma once

#include <string_view>

#include "dsutil/names/delimiters.h"

struct PARSEDDN {
  struct Entry {
    uint16_t start;
    uint8_t length;
  };

  const char16_t* name;
  const char16_t* delims;
  uint32_t count;                // 0 for the virtual root
  Entry rdn[VTX_MAX_RDN_COUNT];  // the tree first, the leaf last

  std::u16string_view text(uint32_t index) const {
    return {name + rdn[index].start, rdn[index].length};
  }
  bool lacksTreeName() const { return count > 0 && rdn[0].length == 0; }
};
VTX_PIN_SIZE(PARSEDDN, 528);

struct PARSEDRDN {
  static constexpr uint32_t kMaxParts = 64;
  static constexpr uint32_t kTyped = 0x1;

  struct Part {
    uint8_t start;
    uint8_t valueStart;
  };

  const char16_t* name;
  const char16_t* delims;
  uint32_t count;
  uint32_t flags;
  Part part[kMaxParts + 1];  // part[count] tells where a further part would start

  // A part with its type, and without.
  std::u16string_view text(uint32_t index) const { return {name + part[index].start, end(index)}; }
  std::u16string_view value(uint32_t index) const {
    return {name + part[index].valueStart, end(index)};
  }

 private:
  const char16_t* end(uint32_t index) const { return name + part[index + 1].start - 1; }
};
VTX_PIN_SIZE(PARSEDRDN, 148);

// Parses a full name; null `delimiters` mean StandardDelims. Fails with ERR_INVALID_DELIMITERS or
// ERR_ILLEGAL_DS_NAME.
VTX_API int32_t ParseDN(const char16_t* name, const char16_t* delimiters, PARSEDDN* parsed);

// Parses one RDN, up to a separator or the terminator. Fails like ParseDN.
VTX_API int32_t ParseRDN(const char16_t* rdn, const char16_t* delimiters, PARSEDRDN* parsed);

namespace vtx {

[[nodiscard]] int32_t parseRDN(std::u16string_view rdn, Notation notation, PARSEDRDN& parsed);

}  // namespace vtx
