#include "dsutil/trace/trace.h"

#include <pthread.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "dsutil/error.h"
#include "dsutil/format/format.h"
#include "dsutil/scope_exit.h"
#include "dsutil/trace/trace_settings.h"
#include "platform/ovp/clock.h"

using namespace vtx;

namespace {

constexpr uint32_t kLineSize = 256;

// Room for a month's name in any language.
constexpr size_t kDateSize = 64;

// A level that every setting lets through.
constexpr uint32_t kAlways = 0;

// Writes "thread: [time]  tag: " and returns its length.
uint32_t writeHeading(char* line, const char* tagName) {
  uint32_t seconds = 0;
  uint32_t milliseconds = 0;
  OVP_HiResTime(&seconds, &milliseconds);
  const auto now = static_cast<time_t>(seconds);

  int length = std::snprintf(line, kLineSize, "%lu: ", pthread_self());
  char date[kDateSize];
  if (tm local{}; localtime_r(&now, &local) != nullptr &&
                  std::strftime(date, sizeof date, "[%b %d %H:%M:%S.", &local) != 0) {
    length += std::snprintf(line + length, kLineSize - length, "%s%03u] ", date, milliseconds);
  }
  return length + std::snprintf(line + length, kLineSize - length, " %s: ", tagName);
}

}  // namespace

int32_t DBTrace(uint32_t tag, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int32_t error = DDSVTrace(tag, format, arguments);
  va_end(arguments);
  return error;
}

int32_t DBTraceEx(uint32_t tag, uint32_t level, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int32_t error = DDSVTraceEx(tag, level, format, arguments);
  va_end(arguments);
  return error;
}

int32_t DDSVTrace(uint32_t tag, const char* format, va_list arguments) {
  return DDSVTraceEx(tag, kAlways, format, arguments);
}

int32_t DDSVTraceEx(uint32_t tag, uint32_t level, const char* format, va_list arguments) {
  if (!tracing() || tag == TAG_HEX_DUMP || !traceLevelChosen(level)) return 0;
  const char* tagName = traceTagName(tag);
  if (tagName == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  if (!traceTagChosen(tagName)) return 0;

  // Callers trace a failure and then look at errno.
  const ScopeExit keepErrno{[saved = errno] { errno = saved; }};
  char line[kLineSize];
  uint32_t length = writeHeading(line, tagName);
  length += DSvsprintf(kLineSize - length, line + length, nullptr, format, arguments);
  line[length++] = '\n';
  writeTraceLine({line, length});
  return 0;
}
