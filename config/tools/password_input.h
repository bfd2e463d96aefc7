// Getting a password from a tool's user.
#pragma once

#include "vtx/api.h"

// Copies to `out` the password that a command-line argument gives: "pass:<text>", "env:<variable>",
// "file:<path>" (its first 512 bytes, less a final newline) or else the argument itself. Returns
// `out`, or null when there is no such password or it does not fit with its terminator.
VTX_API char* GetPassword(const char* argument, char* out, uint32_t capacity);

// Asks at the terminal without echo, or without one on standard input and output. The answer, of at
// most 255 bytes, lies in a static buffer that the caller should wipe. For one thread at a time.
//
// This is the exported getpass. It has another name here because <unistd.h> declares that the
// prompt is never null, while for us null means "Password: ".
VTX_API char* askForPassword(const char* prompt) __asm__("getpass");
