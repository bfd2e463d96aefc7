#pragma once

#include "vtx/api.h"

// Shows the server instances whose configuration files `listFile` names, one a line, and copies the
// path of the one that the user picks to the PATH_MAX bytes at `chosen`. A single one is taken
// without asking. Returns how many there are, 0 when the user quits or the input ends, and -1 when
// there is none. A process that would have to ask from the background is ended with status 1.
VTX_API int32_t list_and_select_config(char* chosen, const char* listFile);
