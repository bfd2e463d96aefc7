#include "dsutil/error_log.h"

#include <syslog.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/ovp/clock.h"

namespace {

constexpr size_t kTimeStampSize = 20;
constexpr size_t kErrnoTextSize = 256;

enum class Ending { Newline, ErrnoText };

void writeErrnoText(int error) {
  char storage[kErrnoTextSize];
  const char* text = strerror_r(error, storage, sizeof storage);
  if (bsyslog != 0) {
    syslog(LOG_ERR, "%s", text);
  } else {
    std::fprintf(stderr, " %s\n", text);
  }
}

void report(Ending ending, const char* format, va_list arguments) {
  const int error = errno;
  // Keeps the pieces of the line together.
  flockfile(stderr);
  if (bsyslog != 0) {
    vsyslog(LOG_ERR, format, arguments);
  } else {
    char timeStamp[kTimeStampSize];
    std::fprintf(stderr, "%s ", ovp_StrfTime(timeStamp, sizeof timeStamp));
    std::vfprintf(stderr, format, arguments);
    if (ending == Ending::Newline && !std::string_view{format}.ends_with('\n'))
      std::fputc('\n', stderr);
  }
  if (ending == Ending::ErrnoText) writeErrnoText(error);
  funlockfile(stderr);

  std::fflush(stdout);
  std::fflush(stderr);
  errno = error;
}

}  // namespace

uint32_t bsyslog = 0;

void err_init(const char* ident) { openlog(ident, LOG_PID, LOG_DAEMON); }

void err_warn(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  report(Ending::Newline, format, arguments);
  va_end(arguments);
}

void err_warnsys(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  report(Ending::ErrnoText, format, arguments);
  va_end(arguments);
}

void err_quit(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  report(Ending::Newline, format, arguments);
  va_end(arguments);
  std::exit(EXIT_FAILURE);
}

void err_sys(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  report(Ending::ErrnoText, format, arguments);
  va_end(arguments);
  std::exit(EXIT_FAILURE);
}

void err_dump(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  report(Ending::ErrnoText, format, arguments);
  va_end(arguments);
  std::abort();
}

void my_perror() { writeErrnoText(errno); }
