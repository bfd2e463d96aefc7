// Calls in the shape of stdio's on plain, unbuffered descriptors. Each survives signals, and
// failure is -1 with errno set unless it says otherwise.
#pragma once

#include <string_view>

#include "vtx/api.h"

// `mode` is one of fopen's. A new file gets 0666 less the umask; the descriptor is close-on-exec.
VTX_API int32_t DFopen(const char* path, const char* mode);
VTX_API int32_t DFopen64(const char* path, const char* mode);
VTX_API int32_t DFclose(int32_t file);

// One read or write of `size` * `count` bytes. The result counts bytes, not items.
VTX_API int32_t DFread(void* buffer, uint32_t size, uint32_t count, int32_t file);
VTX_API int32_t DFwrite(const void* buffer, uint32_t size, uint32_t count, int32_t file);

// Waits until the data is on the disk.
VTX_API int32_t DFflush(int32_t file);

// Reads up to and including a newline, at most `size` - 1 bytes. Null when nothing was read.
VTX_API char* DFgets(char* buffer, int32_t size, int32_t file);

// The next byte, sign-extended: 0xFF gives -1, as the end of the file and an error do.
VTX_API int32_t DFgetc(int32_t file);
VTX_API int32_t Dgetc(int32_t file);

// These return `byte`.
VTX_API int32_t DFputc(int32_t byte, int32_t file);
VTX_API int32_t Dputc(int32_t byte, int32_t file);

// These return the length of the text. DFprintf writes at most 32,767 bytes of it.
VTX_API int32_t DFputs(const char* text, int32_t file);
VTX_API __attribute__((format(printf, 2, 3))) int32_t DFprintf(int32_t file, const char* format,
                                                               ...);

// -1 at the end of the file, and for one that has no position; else 0.
VTX_API int32_t DFeof(int32_t file);

VTX_API int32_t DFseek(int32_t file, int64_t offset, int32_t whence);
VTX_API int64_t DFtell(int32_t file);
VTX_API void Drewind(int32_t file);

// errno.
VTX_API int32_t DFerror();
// Rewinds, and clears errno.
VTX_API void Dclearerr(int32_t file);

namespace vtx {

// Writes all of `text`, in as many pieces as it takes. False, with errno set, on failure.
bool writeAll(int file, std::string_view text);

}  // namespace vtx
