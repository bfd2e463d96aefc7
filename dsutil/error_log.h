// Messages meant for a person. They go to standard error after a time stamp, or to syslog. Formats
// are those of printf.
#pragma once

#include "vtx/api.h"

// A process sets this to send the messages to syslog.
VTX_API uint32_t bsyslog;

// Opens syslog for a daemon. `ident` must stay valid.
VTX_API void err_init(const char* ident);

// Writes the message as a line.
VTX_API __attribute__((format(printf, 1, 2))) void err_warn(const char* format, ...);
// Writes the message and the text of errno.
VTX_API __attribute__((format(printf, 1, 2))) void err_warnsys(const char* format, ...);

// As err_warn, then exit(1).
VTX_API __attribute__((noreturn, format(printf, 1, 2))) void err_quit(const char* format, ...);
// As err_warnsys, then exit(1).
VTX_API __attribute__((noreturn, format(printf, 1, 2))) void err_sys(const char* format, ...);
// As err_warnsys, then abort().
VTX_API __attribute__((noreturn, format(printf, 1, 2))) void err_dump(const char* format, ...);

// Writes the text of errno alone.
VTX_API void my_perror();
