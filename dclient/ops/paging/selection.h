#pragma once

#include "dclient/ops/schema/name_lists.h"

namespace vtx {

// Which attributes or classes a reply is to carry: those of a list of names, or for null all.
inline MessageWriter& writeSelection(MessageWriter& writer, const void* const* names) {
  return writeSchemaNames(writer.boolean(names == nullptr).align(), names);
}

}  // namespace vtx
