#pragma once

#include "vtx/module.h"

namespace vtx {

// Traces that a module went away holding `count` handles, unless that is 0. Both formats take the
// module first and the count last; `withPath` takes the module's path between them.
void traceLeftOpen(const OVP_ModHandle_t* module, uint32_t count, const char* withPath,
                   const char* withoutPath);

}  // namespace vtx
