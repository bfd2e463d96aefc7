// Names as the in-memory directory reads and writes them.
#pragma once

#include "tests/support/directory/entry.h"

namespace vtx::test {

// One RDN of a name that a client sent.
struct NamePart {
  std::u16string rdn;   // without escapes
  Bytes creationTime;   // in a tuned name; it counts for more than the text
  uint32_t offset = 0;  // where the RDN starts in a text
};

// The tree first. Its text is empty in a name that takes the tree for granted.
using Path = std::vector<NamePart>;

// Text in the slash notation, or in the dot notation with or without the dots at its ends.
Path parseName(std::u16string_view text);

// A DN string or a tuned name.
Path readName(Parser& message);

// An entry specifier: a plain or tuned name, or else an entry ID.
struct Specifier {
  Path path;
  uint32_t entryID = 0;
};
Specifier readSpecifier(Parser& message);

// How a request wants the names in its reply.
struct NameForm {
  bool typeless = false;
  bool tuned = false;
};

// In the slash notation.
std::u16string rdnText(std::u16string_view rdn, NameForm form = {});
std::u16string fullName(const Entry& entry, NameForm form = {});

// The entry's DN string or tuned name.
void writeName(Bytes& message, const Entry& entry, NameForm form = {});

}  // namespace vtx::test
