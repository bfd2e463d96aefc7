// The store's file, vtx.conf: choosing, loading, checking and rewriting it.
#pragma once

#include "config/store/store.h"

// Results beside 0 and the errors.
enum : int32_t {
  CFG_LOAD_SKIPPED = 1,
  CFG_INDENTED_COMMENT = 1,
};

// The number of the line that is being read or rewritten, else 0.
VTX_API uint32_t CfgLineNum;

// Chooses the file: the one given to SetConfigFile, else $VTX_CONF, else the installation's. Also
// fills in the defaults that name the installation's folders.
VTX_API void CfgSetFilePaths();

// The file that was chosen.
VTX_API const char* GetCfgFile();

// Loads the file, skipping the lines that make no sense and those whose value a read of their key
// could not give whole; a key whose line has gone loses its value.
// Returns CFG_LOAD_SKIPPED when not forced and the file is unchanged, an errno value when it cannot
// be read, else the verdict on the last line as ParseCfgFile would give it.
VTX_API int32_t CfgLoadFile(int32_t forced);

// A forced load. Returns 0 whatever comes of it.
VTX_API int32_t ReadCfgFileFromDisk();

// Checks the file and stops at the first finding: OVP_ERR_INVALID_PARAMETER for a line without key
// or value, CFG_INDENTED_COMMENT, OVP_ERR_ALREADY_EXISTS for a key that occurs twice, or an errno
// value when the file cannot be read.
VTX_API int32_t ParseCfgFile();

// Brings up to date the lines of the keys that this process has written, and drops overlong and
// invalid lines. All else stays as it is. With OVP_ERR_NO_ACCESS, OVP_ERR_NO_MEMORY or
// OVP_ERR_SYSTEM_FAILURE the file is unchanged.
VTX_API int32_t CfgRewriteFile();

// The same for one terminated line in an area of `size` bytes. Returns 0 when the line is to be
// dropped, else 1.
VTX_API int32_t CfgRewriteLine(char* line, uint32_t size);

// Only adds the lines that CfgRewriteFile would add at the end.
VTX_API int32_t CfgAppendPending();
