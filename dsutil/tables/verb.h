#pragma once

#include <cstdint>

namespace vtx {

// The directory's verbs, named as in the verb table.
enum class Verb : uint32_t {
#define VTX_VERB(number, name, text) name = (number),
#define VTX_UNUSED_VERB(number, text)
#include "dsutil/tables/verb_list.h"
};

constexpr uint32_t number(Verb verb) { return static_cast<uint32_t>(verb); }

}  // namespace vtx
