/*
 * Redirects tracing into a temporary file: DCLIENTDEBUG is set before the settings are read, and
 * the file is closed before the variable and folder go.
 */
#pragma once

#include "dsutil/trace/trace.h"
#include "dsutil/trace/trace_settings.h"
#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"

namespace vtx::test {

// Traces into a file for a scope.
class TraceCapture {
 public:
  TraceCapture() { readTraceSettings(); }
  ~TraceCapture() {
    traceMode = TraceMode::Off;
    closeTraceFile();
  }

  std::string text() const { return readFile(folder_ / "trace"); }

 private:
  TempDir folder_;
  ScopedVariable sink_{"DCLIENTDEBUG", folder_ / "trace"};
};

}  // namespace vtx::test
