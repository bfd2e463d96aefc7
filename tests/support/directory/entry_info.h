#pragma once

#include "tests/support/directory/directory.h"

namespace vtx::test {

// Appends the entry-information fields of `mask`, as the replies of many verbs have them.
void writeEntryInfo(Bytes& reply, const DirectoryServer& server, const Entry& entry, uint32_t mask,
                    NameForm form);

}  // namespace vtx::test
