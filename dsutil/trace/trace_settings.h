// Choosing what is traced, and where to.
#pragma once

#include <string_view>

#include "vtx/module.h"

// There is no debugger to attach to: these do nothing.
VTX_API int32_t DBInit(OVP_ModHandle_t* module);
VTX_API void DBExit();
VTX_API void DBEnterDebugger();

namespace vtx {

// For the library start: applies DCLIENTDEBUG and, if tracing is then on, DCLIENTDEBUGTAGS and
// DCLIENTDEBUGLEVEL. A variable that is unset leaves its setting alone, and tags are only added.
void readTraceSettings();

// For the library stop. The settings stay, so later lines go to standard error.
void closeTraceFile();

// For the trace writer. A tag without a name gives null, and a line ends with its newline.
const char* traceTagName(uint32_t tag);
bool traceTagChosen(const char* name);
bool traceLevelChosen(uint32_t level);
void writeTraceLine(std::string_view line);

}  // namespace vtx
