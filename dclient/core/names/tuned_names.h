// Converting between the forms of a tuned name.
#pragma once

#include "dsutil/names/tuned_name.h"

// Puts the tree in front of a partial tuned name, into VTX_TUNED_NAME_SIZE bytes.
// ERR_INVALID_PARAMETER for any other kind of name.
VTX_API int32_t PartialToFullTune(const void* partial, const char16_t* treeName, void* full);

namespace vtx {

// The same between cursors that stand at the start of their names. Every error is left in `full`.
void writeFullTune(Writer& full, Reader partial, const char16_t* treeName);

}  // namespace vtx
