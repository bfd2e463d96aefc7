/* Module handles: how the library tells its users within one process apart. */
#pragma once

#include "vtx/api.h"

/* Stands for the program or one shared object. Contexts, connections and identities belong to the
 * module that opened them. An application usually passes the library's own handle, which
 * OVP_ModGetHandle(NULL, &module) gives. The library only compares these pointers, so another
 * value that is unique to its user and not NULL works too. The library knows no file for such a
 * value, though: tracing then says "DCCreateContext called with an invalid module handle." at
 * every context that it opens, and names its module "unknown module". */
typedef struct OVP_ModHandle_t OVP_ModHandle_t;

/* Gets the handle of a module that the library has loaded by `name`, or for NULL the library's own
 * handle, which an application may use as its own. The handle needs no release. Returns 0, or a
 * negative code when no such module is loaded. */
VTX_API int32_t OVP_ModGetHandle(const char* name, OVP_ModHandle_t** module);
