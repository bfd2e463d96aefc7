#pragma once

#include <cstdint>

#include "dsutil/number.h"

namespace vtx {

// The directory's verbs, named as in the verb table.
enum class Verb : uint32_t {
#define VTX_VERB(number, name, text) name = (number),
#define VTX_UNUSED_VERB(number, text)
#include "dsutil/tables/verb_list.h"
};

}  // namespace vtx
