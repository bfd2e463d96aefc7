// Finding an installation's folders from the place of one of its programs.
#pragma once

#include "vtx/api.h"

// For <root>/opt/<maker>/<product>/bin/<program>: the lib64 beside bin, bin itself, and the
// configuration folder below <root>. Each output is optional and takes PATH_MAX bytes. For a null
// program only `configFolder` is set, to the standard one; for one that cannot be found the other
// two are empty.
VTX_API void compute_paths(const char* program, char* libraryFolder, char* programFolder,
                           char* configFolder);

// The folder part of a path; null for a bare name. Free it with DMFree unless it is "/" or ".".
VTX_API char* find_dirname(const char* path);

// The first folder of $PATH that holds `name`, or null. Free it with DMFree.
VTX_API char* get_path(const char* name);

// Makes each run of slashes one and drops a final one, in place. Returns `path`.
VTX_API char* RemoveXtraSlashes(char* path);
