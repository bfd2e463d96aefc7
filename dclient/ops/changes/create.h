#pragma once

#include "vtx/changes.h"

VTX_API decltype(DDCCreateEntry) DCCreateEntry;
VTX_API decltype(DDCCreateEntryEx) DCCreateEntryEx;

// When `result` says that the server does not know `*version` and an older one will do, moves to
// that and returns 0; otherwise returns `result`.
// NOLINTNEXTLINE(bugprone-reserved-identifier): hosts link against this name.
VTX_API int32_t _DCAdjustCreateVersion(int32_t result, uint32_t withoutRDN, uint32_t* version);
