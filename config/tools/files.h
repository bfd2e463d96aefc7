// Work on files and folders for the tools. Failures are also told through the error log.
#pragma once

#include "vtx/api.h"

// Returns 0 or -1. A copy that fails halfway is removed; a file is not copied onto itself.
VTX_API int32_t filecopy(const char* source, const char* destination);

// Gives `path` the group that v2k.server.osgroup-name names, and `mode`. Does nothing while there
// is no configuration file or no such setting. Returns 0, an errno value, or -1 for an unknown
// group.
VTX_API int32_t SetDirPermissionAndGroupOwnership(const char* path, uint32_t mode);
