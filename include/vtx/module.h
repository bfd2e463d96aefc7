/* Module handles: how the library tells its users within one process apart. */
#pragma once

#include "vtx/api.h"

/* Stands for the program or one shared object. Contexts, connections and identities belong to the
 * module that opened them. The library only compares these pointers, so any value that is unique
 * to its user and not NULL will do. */
typedef struct OVP_ModHandle_t OVP_ModHandle_t;

/* Gets the handle of a module that the library has loaded by `name`, or for NULL the library's own
 * handle, which an application may use as its own. The handle needs no release. Returns 0, or a
 * negative code when no such module is loaded. */
VTX_API int32_t OVP_ModGetHandle(const char* name, OVP_ModHandle_t** module);
