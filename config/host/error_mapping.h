// Directory errors from the codes of the C library and of a server's network operating system.
#pragma once

#include "vtx/api.h"

// ERR_OS_ERROR, with a warning, for a value that has no directory error of its own.
VTX_API int32_t ErrnoToDSError(int32_t errorNumber);

// A completion code is a directory error without its sign.
VTX_API int32_t DSToCXError(int32_t error);
VTX_API int32_t CXToDSError(int32_t completionCode);

namespace vtx {

// A result of the connection layer or of service discovery, whose positive values are errno
// values, as a directory error. The directory calls fail with directory errors only, so what they
// take from those layers passes through here.
inline int32_t asDirectoryError(int32_t result) {
  return result > 0 ? ErrnoToDSError(result) : result;
}

}  // namespace vtx
