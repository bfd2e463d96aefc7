// The printable names of error codes, verbs and events. The table of error codes is public, in
// vtx/errors.h.
#pragma once

#include "vtx/api.h"
#include "vtx/errors.h"

struct NumberName {
  uint32_t number;
  const char* name;
};

// In both verb tables the numbers rise by one from row to row.
VTX_API const NumberName VerbMsgTable[];
VTX_API const uint32_t VerbMsgCount;
VTX_API const NumberName BinderyVerbMsgTable[];
VTX_API const uint32_t BinderyVerbMsgCount;

VTX_API const NumberName EventMsgTable[];
VTX_API const uint32_t EventMsgCount;

// The name of verb -97. A host may point it elsewhere.
VTX_API const char* TQO_INTERNAL_VERB_DESC;

// The name of a verb, or null. Negative verbs are a host's background tasks.
VTX_API const char* DSGetVerbDesc(int32_t verb);

// The name of a host's background task. A client runs none, so it is null.
VTX_API const char* BKTaskName(int32_t number);

namespace vtx {

// Both give null for a number without a name.
const char* errorName(int32_t code);
const char* eventName(uint32_t event);

}  // namespace vtx
