#include "comm/identity/departing_module.h"

#include "dsutil/host/module_path.h"
#include "dsutil/trace/trace.h"

namespace vtx {

void traceLeftOpen(const OVP_ModHandle_t* module, uint32_t count, const char* withPath,
                   const char* withoutPath) {
  if (count == 0 || !tracing()) return;
  if (const ModulePath path{module}; path.known()) {
    trace(TAG_BASE, withPath, traceWord(module), path.text(), count);
  } else {
    trace(TAG_BASE, withoutPath, traceWord(module), count);
  }
}

}  // namespace vtx
