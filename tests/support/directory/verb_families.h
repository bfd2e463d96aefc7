// The verbs of the in-memory directory. A family is a file of its own with one function, which
// calls Directory::on for each of its verbs. Every directory has them all.
#pragma once

#include "tests/support/directory/directory.h"

namespace vtx::test {

void addChangeVerbs(Directory& directory);
void addEntryInfoVerbs(Directory& directory);
void addLoginVerbs(Directory& directory);
void addMoveVerbs(Directory& directory);
void addReadingVerbs(Directory& directory);
void addResolveVerb(Directory& directory);
void addSearchVerb(Directory& directory);

inline void addVerbFamilies(Directory& directory) {
  addChangeVerbs(directory);
  addEntryInfoVerbs(directory);
  addLoginVerbs(directory);
  addMoveVerbs(directory);
  addReadingVerbs(directory);
  addResolveVerb(directory);
  addSearchVerb(directory);
}

}  // namespace vtx::test
