#include "comm/identity/departing_module.h"

#include <climits>

#include "dsutil/trace/trace.h"
#include "platform/ovp/modules.h"

namespace vtx {

void traceLeftOpen(const OVP_ModHandle_t* module, uint32_t count, const char* withPath,
                   const char* withoutPath) {
  if (count == 0 || !tracing()) return;
  char path[PATH_MAX];
  if (OVP_ModGetFullPath(module, path, sizeof path) == 0) {
    trace(TAG_BASE, withPath, traceWord(module), path, count);
  } else {
    trace(TAG_BASE, withoutPath, traceWord(module), count);
  }
}

}  // namespace vtx
